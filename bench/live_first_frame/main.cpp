// bench_live_first_frame [EMULATOR] [--runs N]
//
// Starts kycam-emulator on loopback and measures, N times (default 20), the
// wall time from KY_SDK_LoginExt to the first decoded picture of /11. The
// peer is the ffmpeg command line asked for one frame of the same stream with
// its low-latency flags (-rtsp_transport tcp -fflags nobuffer -flags
// low_delay -frames:v 1 -f null -), timed from start to exit, N times in the
// same run. Prints both medians and their ratio (goal <= 1.0).
// Ends with one line: sdk_ms=... ffmpeg_ms=... ratio=... runs=...

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/sdk/KySdk.h"
#include "tests/support/EmulatorProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// The emulated camera, on loopback ports of its own choosing.
struct Emulator {
    std::unique_ptr<ky::test::EmulatorProcess> process;
    int http = 0, rtsp = 0;
    bool Start(const std::string& path) {
        process = std::make_unique<ky::test::EmulatorProcess>(
            std::vector<std::string>{"--rtsp-port", "0", "--no-discovery", "--quiet"}, 20000, path);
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

// One SDK run: login, play, first picture; milliseconds or -1.
double SdkRun(const Emulator& emu) {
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

// One ffmpeg run from start to exit; milliseconds or -1.
double FfmpegRun(const Emulator& emu) {
    std::vector<std::string> args = {"ffmpeg",
                                     "-nostdin",
                                     "-v",
                                     "quiet",
                                     "-rtsp_transport",
                                     "tcp",
                                     "-fflags",
                                     "nobuffer",
                                     "-flags",
                                     "low_delay",
                                     "-i",
                                     "rtsp://admin:admin@127.0.0.1:" + std::to_string(emu.rtsp) + "/11",
                                     "-frames:v",
                                     "1",
                                     "-f",
                                     "null",
                                     "-"};
    const auto t0 = Clock::now();
    const int status = ky::test::RunProcess(args).exitCode;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return status == 0 ? ms : -1;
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
    KY_SDK_Init();
    // Warm up both (first pipeline start in the emulator, page cache).
    SdkRun(emu);
    FfmpegRun(emu);

    std::vector<double> sdk, peer;
    for (int i = 0; i < runs; ++i) {
        const double a = SdkRun(emu), b = FfmpegRun(emu);
        if (a >= 0) sdk.push_back(a);
        if (b >= 0) peer.push_back(b);
        std::printf("run %2d: sdk %7.1f ms  ffmpeg %7.1f ms\n", i + 1, a, b);
    }
    KY_SDK_Cleanup();
    const double ms = Median(sdk), peerMs = Median(peer);
    std::printf("SDK login to first frame of /11, median of %zu: %.1f ms\n", sdk.size(), ms);
    std::printf("ffmpeg -frames:v 1 (start to exit), median of %zu: %.1f ms\n", peer.size(), peerMs);
    std::printf("ratio sdk/ffmpeg: %.2f (goal <= 1.0)\n", peerMs > 0 ? ms / peerMs : 0);
    std::printf("sdk_ms=%.1f ffmpeg_ms=%.1f ratio=%.2f runs=%zu\n", ms, peerMs, peerMs > 0 ? ms / peerMs : 0,
                sdk.size());
    return sdk.size() == static_cast<size_t>(runs) && peer.size() == static_cast<size_t>(runs) ? 0 : 1;
}
