// The kycam-emulator program: READY line, ports, clean exit on SIGTERM with
// the state saved, option errors, live media next to the web server.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/EmulatorProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/tools/kycam-emulator/EmuTestUtil.h"

using namespace emutest;
using ky::test::EmulatorProcess;

TEST(EmulatorProgram, ReadyLineServesAndSavesStateOnSigterm) {
    kytest::TempDir dir;
    const std::string state = dir.file("cam.state");
    EmulatorProcess p({"--cameras", "2", "--no-rtsp", "--no-discovery", "--user", "u1", "--password", "p:w@", "--state",
                       state, "--sd-cache", dir.file("sd")});
    EXPECT_EQ(p.ReadyLine().rfind("READY ", 0), 0u) << p.ReadyLine();
    EXPECT_NE(p.ReadyLine().find("rtsp=none"), std::string::npos);
    EXPECT_NE(p.ReadyLine().find("cameras=2"), std::string::npos);
    const auto http = EmulatorProcess::Ports(p.ReadyLine(), "http");
    ASSERT_EQ(http.size(), 2u);
    for (int port : http) {
        EXPECT_NE(Get(port, "/cgi-bin/ky7200/param.cgi?cmd=getserverinfo", "u1", "p:w@").out.find("HTTP/1.1 200 OK"),
                  std::string::npos);
        EXPECT_NE(Get(port, "/cgi-bin/ky7200/param.cgi?cmd=getserverinfo").out.find("401"), std::string::npos);
    }
    Get(http[0], "/cgi-bin/ky7200/param.cgi?cmd=setcloudenable&-cloud_enable=1", "u1", "p:w@");
    EXPECT_EQ(p.Stop(), 0);
    EXPECT_EQ(p.Process().ReadAll(), "");   // exactly one line on stdout
    EXPECT_NE(kytest::ReadBytes(state).find("\ncloud_enable=1\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(state + ".1"));

    // The saved state, credentials included, is where the next run starts.
    EmulatorProcess again({"--no-rtsp", "--no-discovery", "--state", state, "--sd-cache", dir.file("sd")});
    ASSERT_EQ(EmulatorProcess::Ports(again.ReadyLine(), "http").size(), 1u);
    const auto r = Get(again.HttpPort(), "/cgi-bin/ky7200/param.cgi?cmd=getcloudenable", "u1", "p:w@");
    EXPECT_NE(r.out.find("cloud_enable=1;"), std::string::npos) << r.out;
    EXPECT_EQ(again.Stop(SIGINT), 0);
}

TEST(EmulatorProgram, BadOptionsAndBusyPortFail) {
    EmulatorProcess bad({"--fault", "nonsense"});
    EXPECT_FALSE(bad.Ok());
    EXPECT_EQ(bad.Process().Wait(), 2);

    EmulatorProcess first({"--no-rtsp", "--no-discovery"});
    ASSERT_TRUE(first.Ok());
    EmulatorProcess second({"--http-port", std::to_string(first.HttpPort()), "--no-rtsp", "--no-discovery"});
    EXPECT_FALSE(second.Ok());
    EXPECT_EQ(second.Process().Wait(), 1);
    EXPECT_EQ(first.Stop(), 0);
}

TEST(EmulatorProgram, LiveMediaBesideTheWebServer) {
    if (ky::test::RunProcess({"ffprobe", "-version"}).exitCode != 0) GTEST_SKIP() << "ffprobe not installed";
    kytest::TempDir dir;
    EmulatorProcess p({"--rtsp-port", "0", "--no-discovery", "--sd-cache", dir.path()});
    ASSERT_GT(p.RtspPort(), 0) << p.ReadyLine();
    const auto r = Get(p.HttpPort(), "/cgi-bin/ky7200/param.cgi?cmd=getrtspport");
    EXPECT_NE(r.out.find("var rtspport=" + std::to_string(p.RtspPort()) + ";"), std::string::npos) << r.out;
    const auto probe = ky::test::RunProcess(
        {"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v", "-show_entries",
         "stream=codec_name", "-of", "csv=p=0", "rtsp://admin:admin@127.0.0.1:" + std::to_string(p.RtspPort()) + "/11"},
        {}, {}, 30000);
    EXPECT_EQ(probe.out.substr(0, 4), "h264");
    EXPECT_EQ(p.Stop(), 0);
}
