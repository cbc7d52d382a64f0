// The kycam-emulator program: READY line, ports, independent cameras, clean
// exit on SIGTERM with the state saved, option errors, live media next to the
// web server, serving on past its descriptor limit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tests/support/EmulatorProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/tools/kycam-emulator/EmuTestUtil.h"

using namespace emutest;
using ky::test::EmulatorProcess;

namespace {

const std::string kCgi = "/cgi-bin/ky7200/param.cgi?cmd=";

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

}   // namespace

TEST(EmulatorProgram, CamerasKeepTheirOwnStateAcrossRuns) {
    kytest::TempDir dir;
    const std::string state = dir.file("cam.state");
    const auto start = [&](std::vector<std::string> args) {
        args.insert(args.end(),
                    {"--cameras", "2", "--no-rtsp", "--no-discovery", "--state", state, "--sd-cache", dir.file("sd")});
        return std::make_unique<EmulatorProcess>(args);
    };
    auto p = start({"--user", "u1", "--password", "p:w@"});
    EXPECT_EQ(p->ReadyLine().rfind("READY ", 0), 0u) << p->ReadyLine();
    EXPECT_TRUE(Has(p->ReadyLine(), "rtsp=none") && Has(p->ReadyLine(), "cameras=2")) << p->ReadyLine();
    auto http = EmulatorProcess::Ports(p->ReadyLine(), "http");
    ASSERT_EQ(http.size(), 2u);
    Get(http[1], kCgi + "setcloudenable&-cloud_enable=1", "u1", "p:w@");
    Get(http[1], "/emu/set?key=emu.note&value=a%0Ab%5Cc", "u1", "p:w@");   // line breaks go into the file
    for (size_t i = 0; i < 2; ++i) {
        const std::string r = Get(http[i], kCgi + "getcloudenable&cmd=getnetattr&cmd=getserverinfo", "u1", "p:w@").out;
        EXPECT_TRUE(Has(r, i ? "cloud_enable=1;" : "cloud_enable=0;")) << r;
        EXPECT_TRUE(Has(r, "KY7200-EMU-00000" + std::to_string(i + 1)) &&
                    Has(r, "02:4B:59:00:00:0" + std::to_string(i)));
        EXPECT_TRUE(Has(Get(http[i], kCgi + "getserverinfo").out, " 401 "));   // admin:admin
    }
    EXPECT_EQ(p->Stop(), 0);
    EXPECT_EQ(p->Process().ReadAll(), "");   // exactly one line on stdout
    EXPECT_TRUE(Has(kytest::ReadBytes(state + ".1"), "\ncloud_enable=1\n"));

    // The saved state, credentials included, is where the next run starts.
    p = start({});
    http = EmulatorProcess::Ports(p->ReadyLine(), "http");
    ASSERT_EQ(http.size(), 2u);
    EXPECT_EQ(Body(Get(http[1], "/emu/get?key=emu.note", "u1", "p:w@").out), "a\nb\\c");
    EXPECT_TRUE(Has(Get(http[1], kCgi + "getcloudenable", "u1", "p:w@").out, "cloud_enable=1;"));
    EXPECT_TRUE(Has(Get(http[0], kCgi + "getcloudenable", "u1", "p:w@").out, "cloud_enable=0;"));
    EXPECT_EQ(p->Stop(SIGINT), 0);
}

TEST(EmulatorProgram, BadOptionsBrokenStateAndBusyPortFail) {
    kytest::TempDir dir;
    kytest::WriteBytes(dir.file("bad.state"), "this line has no equals sign\n");
    EmulatorProcess first({"--no-rtsp", "--no-discovery"});
    ASSERT_TRUE(first.Ok());
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--fault", "nonsense"}, 2, "nonsense"},
        {{"--state", dir.file("bad.state")}, 1, ":1:"},   // reported, never silently ignored
        {{"--http-port", std::to_string(first.HttpPort())}, 1, "kycam-emulator: "},
    };
    ky::test::ChildOptions merged;
    merged.mergeStderr = true;
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {EmulatorProcess::BinaryPath(), "--bind", "127.0.0.1", "--http-port", "0"});
        args.insert(args.end(), {"--no-rtsp", "--no-discovery"});
        const auto r = ky::test::RunProcess(args, {}, merged, 20000);
        EXPECT_EQ(r.exitCode, c.status) << r.out;
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    }
    EXPECT_EQ(first.Stop(), 0);
}

TEST(EmulatorProgram, LiveMediaBesideTheWebServer) {
    if (ky::test::RunProcess({"ffprobe", "-version"}).exitCode != 0) GTEST_SKIP() << "ffprobe not installed";
    kytest::TempDir dir;
    EmulatorProcess p({"--rtsp-port", "0", "--no-discovery", "--sd-cache", dir.path()});
    ASSERT_GT(p.RtspPort(), 0) << p.ReadyLine();
    const auto r = Get(p.HttpPort(), kCgi + "getrtspport");
    EXPECT_TRUE(Has(r.out, "var rtspport=" + std::to_string(p.RtspPort()) + ";")) << r.out;
    const auto probe = ky::test::RunProcess(
        {"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v", "-show_entries",
         "stream=codec_name", "-of", "csv=p=0", "rtsp://admin:admin@127.0.0.1:" + std::to_string(p.RtspPort()) + "/11"},
        {}, {}, 30000);
    EXPECT_EQ(probe.out.substr(0, 4), "h264");
    EXPECT_EQ(p.Stop(), 0);
}

// One local client tries to starve it: 2000 connections that send nothing,
// far past its descriptor limit, and one that trickles a request head. A
// normal request is still answered.
TEST(EmulatorProgram, AnswersWhileIdleConnectionsAndATricklerHoldIt) {
    const rlim_t need = 2100;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const rlimit own = files;
    if (files.rlim_cur < need && files.rlim_max < need) GTEST_SKIP() << "descriptor limit below " << need;
    files.rlim_cur = std::max(files.rlim_cur, need);
    ::setrlimit(RLIMIT_NOFILE, &files);
    {
        EmulatorProcess emu({"--no-rtsp", "--no-discovery", "--quiet"}, 20000, {}, {.openFiles = 256});
        ASSERT_TRUE(emu.Ok());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(emu.HttpPort()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<int> idle;
        for (int i = 0; i < 2000; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);   // done or in progress
            idle.push_back(fd);
        }
        const int trickler = ConnectLoopback(emu.HttpPort());
        for (const char* byte : {"G", "E", "T"}) {
            SendAll(trickler, byte);
            const auto r = Get(emu.HttpPort(), kCgi + "getdevtype");
            ASSERT_TRUE(Has(r.out, "HTTP/1.1 200 OK")) << "curl exit " << r.exitCode;
        }
        for (int fd : idle) ::close(fd);
        ::close(trickler);
        EXPECT_EQ(emu.Stop(), 0);
    }
    ::setrlimit(RLIMIT_NOFILE, &own);
}
