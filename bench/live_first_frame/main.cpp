// bench_live_first_frame [EMULATOR] [--runs N]
//
// Starts kycam-emulator on loopback with --warm-media and measures, N times
// (default 20), the wall time from KY_SDK_LoginExt to the first decoded
// picture of /11. The emulated camera behaves as a camera whose encoder is
// always ready: its media is prepared ahead, so a viewer's DESCRIBE is
// answered at once and its PLAY gets the key picture at once. Every timed
// viewer, SDK or ffmpeg, comes 300 ms after the one before, to a camera at
// rest with its media prepared again.
//
// The peers are ffmpeg command lines asked for one frame of the same stream
// of the same emulator (same --warm-media setting, same run) with its
// low-latency flags (-rtsp_transport tcp -fflags nobuffer -flags low_delay
// -frames:v 1 -f null -), timed from start to exit, N times each: with
// ffmpeg's default stream probing, with the probing limits the SDK used to
// open with (-analyzeduration 100000 -probesize 32768), and with the least
// probing that still decodes every time (-analyzeduration 0 with -probesize
// 32, else 2048, checked before use): the last is the best a user could
// pick. A run without its picture in 10 s counts as failed.
// Prints the medians and the ratios (goal: under 40 ms, ratio <= 1.0).
// Ends with one line:
//   sdk_ms=... ffmpeg_ms=... ffmpeg_probe_ms=... ffmpeg_min_ms=...
//   ratio=... ratio_probe=... ratio_min=... runs=...

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sdk/KySdk.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EmulatorProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// The emulated camera, on loopback ports of its own choosing.
struct Emulator {
    std::unique_ptr<ky::test::EmulatorProcess> process;
    int http = 0, rtsp = 0;
    bool Start(const std::string& path) {
        process = std::make_unique<ky::test::EmulatorProcess>(
            std::vector<std::string>{"--rtsp-port", "0", "--no-discovery", "--quiet", "--warm-media"}, 20000, path);
        http = process->HttpPort();
        rtsp = process->RtspPort();
        return process->Ok() && rtsp > 0;
    }
};

struct FirstFrame : KySdkSurface {
    std::mutex mutex;
    std::condition_variable cv;
    bool got = false;
    Clock::time_point at;
    void PresentFrame(const uint8_t*, int, int, int, int) override {
        std::lock_guard lock(mutex);
        if (!got) {
            got = true;
            at = Clock::now();
            cv.notify_all();
        }
    }
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Every timed viewer comes to a camera at rest: the previous viewer gone,
// the emulator's media prepared again.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// One SDK run: login, play, first picture; milliseconds or -1.
double SdkRun(const Emulator& emu) {
    Settle();
    FirstFrame surface;
    const auto t0 = Clock::now();
    int error = 0;
    const KY_HANDLE h = KY_SDK_LoginExt("127.0.0.1", "admin", "admin", static_cast<uint16_t>(emu.http), 5000, &error);
    if (h <= 0) return -1;
    KY_PLAY_INFO info{1, 0, 0, 7};
    double ms = -1;
    if (KY_SDK_RealPlayExt(h, &surface, &info) == 0) {
        std::unique_lock lock(surface.mutex);
        if (surface.cv.wait_for(lock, std::chrono::seconds(20), [&] { return surface.got; }))
            ms = std::chrono::duration<double, std::milli>(surface.at - t0).count();
        lock.unlock();
        KY_SDK_StopRealPlay(h);
    }
    KY_SDK_Logout(h);
    return ms;
}

std::vector<std::string> FfmpegArgs(const Emulator& emu, const std::vector<std::string>& probing,
                                    const std::vector<std::string>& output) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v",       "quiet",  "-rtsp_transport",
                                     "tcp",    "-fflags",  "nobuffer", "-flags", "low_delay"};
    args.insert(args.end(), probing.begin(), probing.end());
    args.insert(args.end(), {"-i", "rtsp://admin:admin@127.0.0.1:" + std::to_string(emu.rtsp) + "/11"});
    args.insert(args.end(), output.begin(), output.end());
    return args;
}

// One ffmpeg run from start to exit; milliseconds, or -1 when it failed or
// had no picture within timeoutMs: with too little probing ffmpeg may take
// the stream for audio alone and then waits for a picture for ever.
double FfmpegRun(const Emulator& emu, const std::vector<std::string>& probing, int timeoutMs = 10000) {
    const auto args = FfmpegArgs(emu, probing, {"-frames:v", "1", "-f", "null", "-"});
    Settle();
    const auto t0 = Clock::now();
    const int status = ky::test::RunProcess(args, {}, {}, timeoutMs).exitCode;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return status == 0 ? ms : -1;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

}   // namespace

int main(int argc, char** argv) {
    std::string emulatorPath;
    int runs = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            emulatorPath = argv[i];
    }
    if (emulatorPath.empty()) emulatorPath = ky::test::EmulatorProcess::BinaryPath();
    Emulator emu;
    if (!emu.Start(emulatorPath)) {
        std::fprintf(stderr, "cannot start %s\n", emulatorPath.c_str());
        return 1;
    }
    struct Peer {
        const char* key;
        const char* ratioKey;
        std::vector<std::string> probing;
        std::vector<double> ms;
    };
    std::vector<Peer> peers = {
        {"ffmpeg_ms", "ratio", {}, {}},
        {"ffmpeg_probe_ms", "ratio_probe", {"-analyzeduration", "100000", "-probesize", "32768"}, {}},
        {"ffmpeg_min_ms", "ratio_min", {}, {}}};
    // Whether ffmpeg, reading only the first packets, knows the picture
    // depends on whether one is among them (audio may come first): the least
    // probing is the first candidate whose timed command has its picture ten
    // times running.
    const std::vector<std::vector<std::string>> least = {{"-analyzeduration", "0", "-probesize", "32"},
                                                         {"-analyzeduration", "0", "-probesize", "2048"}};
    peers[2].probing = peers[1].probing;
    for (const auto& probing : least) {
        int good = 0;
        while (good < 10 && FfmpegRun(emu, probing, 3000) >= 0) ++good;
        if (good == 10) {
            peers[2].probing = probing;
            break;
        }
        std::printf("ffmpeg has no picture every time with %s\n", Joined(probing).c_str());
    }
    KY_SDK_Init();
    // Warm up all (the emulator's first viewer, page cache).
    SdkRun(emu);
    for (const Peer& p : peers) FfmpegRun(emu, p.probing);

    std::vector<double> sdk;
    for (int i = 0; i < runs; ++i) {
        const double a = SdkRun(emu);
        if (a >= 0) sdk.push_back(a);
        std::printf("run %2d: sdk %7.1f ms", i + 1, a);
        for (Peer& p : peers) {
            const double b = FfmpegRun(emu, p.probing);
            if (b >= 0) p.ms.push_back(b);
            std::printf("  %s %7.1f", p.key, b);
        }
        std::printf("\n");
    }
    KY_SDK_Cleanup();
    const double ms = Median(sdk);
    std::printf("SDK login to first frame of /11, median of %zu: %.1f ms (goal < 40)\n", sdk.size(), ms);
    char buf[96];
    std::snprintf(buf, sizeof buf, "sdk_ms=%.1f", ms);
    std::string line = buf, ratios;
    bool complete = sdk.size() == static_cast<size_t>(runs);
    for (const Peer& p : peers) {
        const double peerMs = Median(p.ms);
        complete = complete && p.ms.size() == static_cast<size_t>(runs);
        std::printf("peer %s: %s\n  median of %zu: %.1f ms, ratio sdk/peer %.2f (goal <= 1.0)\n", p.key,
                    Joined(FfmpegArgs(emu, p.probing, {"-frames:v", "1", "-f", "null", "-"})).c_str(), p.ms.size(),
                    peerMs, peerMs > 0 ? ms / peerMs : 0);
        std::snprintf(buf, sizeof buf, " %s=%.1f", p.key, peerMs);
        line += buf;
        std::snprintf(buf, sizeof buf, " %s=%.2f", p.ratioKey, peerMs > 0 ? ms / peerMs : 0);
        ratios += buf;
    }
    std::printf("%s%s runs=%zu\n", line.c_str(), ratios.c_str(), sdk.size());
    return complete ? 0 : 1;
}
