// The kycam-emulator program: READY line, ports, clean exit on SIGTERM with
// the state saved, option errors, live media next to the web server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "EmuTestUtil.h"

extern char** environ;
using namespace emutest;

namespace {

struct Proc {
    pid_t pid = -1;
    int out = -1;
    std::string ready;

    bool Start(std::vector<std::string> args) {
        args.insert(args.begin(), KYEMU_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addclose(&fa, fds[1]);
        int rc = posix_spawn(&pid, KYEMU_BINARY, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        out = fds[0];
        if (rc != 0) return false;
        // One line, then the program keeps running.
        char c;
        while (true) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0 || ::read(out, &c, 1) != 1) break;
            if (c == '\n') return true;
            ready += c;
        }
        return false;
    }
    // Exit status after SIGTERM, or -1.
    int Stop(int sig = SIGTERM) {
        if (pid <= 0) return -1;
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string RestOfOutput() {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
        return s;
    }
    ~Proc() {
        if (pid > 0) Stop(SIGKILL);
        if (out >= 0) ::close(out);
    }
};

// "READY http=1,2 rtsp=3,4 cameras=2" -> the value of `key` split at commas.
std::vector<int> Ports(const std::string& ready, const std::string& key) {
    std::vector<int> ports;
    size_t at = ready.find(key + "=");
    if (at == std::string::npos) return ports;
    std::stringstream ss(ready.substr(at + key.size() + 1, ready.find(' ', at) - at - key.size() - 1));
    std::string item;
    while (std::getline(ss, item, ',')) ports.push_back(std::atoi(item.c_str()));
    return ports;
}

}   // namespace

TEST(EmulatorProcess, ReadyLineServesAndSavesStateOnSigterm) {
    std::string dir = TempDir("proc");
    std::string state = dir + "/cam.state";
    std::remove(state.c_str());
    Proc p;
    ASSERT_TRUE(p.Start({"--http-port", "0", "--cameras", "2", "--no-rtsp", "--no-discovery", "--user", "u1",
                         "--password", "p:w@", "--state", state, "--sd-cache", dir + "/sd"}));
    EXPECT_EQ(p.ready.rfind("READY ", 0), 0u) << p.ready;
    EXPECT_NE(p.ready.find("rtsp=none"), std::string::npos);
    EXPECT_NE(p.ready.find("cameras=2"), std::string::npos);
    auto http = Ports(p.ready, "http");
    ASSERT_EQ(http.size(), 2u);
    for (int port : http) {
        ASSERT_GT(port, 0);
        auto r = Get(port, "/cgi-bin/ky7200/param.cgi?cmd=getserverinfo", "u1", "p:w@");
        EXPECT_NE(r.out.find("HTTP/1.1 200 OK"), std::string::npos);
        EXPECT_NE(Get(port, "/cgi-bin/ky7200/param.cgi?cmd=getserverinfo").out.find("401"), std::string::npos);
    }
    Get(http[0], "/cgi-bin/ky7200/param.cgi?cmd=setcloudenable&-cloud_enable=1", "u1", "p:w@");
    EXPECT_EQ(p.Stop(), 0);
    EXPECT_EQ(p.RestOfOutput(), "");   // exactly one line on stdout

    std::ifstream f(state);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("\ncloud_enable=1\n"), std::string::npos);
    EXPECT_TRUE(std::ifstream(state + ".1").good());

    // The saved state is where the next run starts.
    Proc again;
    ASSERT_TRUE(
        again.Start({"--http-port", "0", "--no-rtsp", "--no-discovery", "--state", state, "--sd-cache", dir + "/sd"}));
    auto port = Ports(again.ready, "http");
    ASSERT_EQ(port.size(), 1u);
    // Credentials were saved with the state (no --user given this time).
    auto r = Get(port[0], "/cgi-bin/ky7200/param.cgi?cmd=getcloudenable", "u1", "p:w@");
    EXPECT_NE(r.out.find("cloud_enable=1;"), std::string::npos) << r.out;
    EXPECT_EQ(again.Stop(SIGINT), 0);
}

TEST(EmulatorProcess, BadOptionsAndBusyPortFail) {
    Proc p;
    EXPECT_FALSE(p.Start({"--fault", "nonsense"}));
    int status = 0;
    ::waitpid(p.pid, &status, 0);
    p.pid = -1;
    EXPECT_EQ(WEXITSTATUS(status), 2);

    Proc first;
    ASSERT_TRUE(first.Start({"--http-port", "0", "--no-rtsp", "--no-discovery"}));
    int port = Ports(first.ready, "http").at(0);
    Proc second;
    EXPECT_FALSE(second.Start({"--http-port", std::to_string(port), "--no-rtsp", "--no-discovery"}));
    ::waitpid(second.pid, &status, 0);
    second.pid = -1;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(first.Stop(), 0);
}

TEST(EmulatorProcess, LiveMediaBesideTheWebServer) {
    if (Curl({"--version"}).exitCode != 0 || ::system("ffprobe -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe not installed";
    std::string dir = TempDir("rtsp");
    Proc p;
    ASSERT_TRUE(p.Start({"--http-port", "0", "--rtsp-port", "0", "--no-discovery", "--sd-cache", dir}));
    auto rtsp = Ports(p.ready, "rtsp");
    ASSERT_EQ(rtsp.size(), 1u) << p.ready;
    ASSERT_GT(rtsp[0], 0);
    auto http = Ports(p.ready, "http");
    auto r = Get(http[0], "/cgi-bin/ky7200/param.cgi?cmd=getrtspport");
    EXPECT_NE(r.out.find("var rtspport=" + std::to_string(rtsp[0]) + ";"), std::string::npos) << r.out;
    std::string cmd =
        "ffprobe -v error -rtsp_transport tcp -select_streams v -show_entries stream=codec_name "
        "-of csv=p=0 rtsp://admin:admin@127.0.0.1:" +
        std::to_string(rtsp[0]) + "/11";
    FILE* f = ::popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    ::pclose(f);
    EXPECT_EQ(std::string(buf, n).substr(0, 4), "h264");
    EXPECT_EQ(p.Stop(), 0);
}
