// bench_live_cpu [EMULATOR] [--seconds N]
//
// Plays the first stream (/11) of kycam-emulator through the SDK for N
// seconds in all (default 30): decoded, converted to 32-bit pixels and
// handed to a surface, as the live view does. Measures the process's CPU
// time per presented frame, against `ffmpeg -rtsp_transport tcp -i URL -t S
// -f null -` on the same stream (child CPU time per decoded frame), in three
// alternating rounds of N/3 seconds a side. ffmpeg runs with its default
// (frame) threads and with `-threads 1` each round, and the cheaper of the
// two per frame is the peer: the best a user could pick for CPU. The
// emulator has no resolution option: its first stream is 1280x720, 25 fps.
// Also reports resident memory while one stream plays (goal < 150 MB).
// Ends with one line: sdk_us_per_frame=... ffmpeg_us_per_frame=... ratio=...
// width=... height=... sdk_frames=... ffmpeg_frames=... ffmpeg_threads=1|auto rss_mb=...
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/sdk/KySdk.h"
#include "tests/support/EmulatorProcess.h"

namespace {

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

// Counts pictures and reads every one, as a real surface copies it.
struct Counter : KySdkSurface {
    std::atomic<int64_t> frames{0};
    std::atomic<int> width{0}, height{0};
    std::atomic<uint32_t> sink{0};
    void PresentFrame(const uint8_t* pixels, int w, int h, int stride, int) override {
        uint32_t sum = 0;
        for (int y = 0; y < h; y += 16) sum += pixels[static_cast<size_t>(y) * stride];
        sink += sum;
        width = w;
        height = h;
        ++frames;
    }
};

double CpuSeconds(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double RssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// ffmpeg decoding the stream for `seconds`: CPU seconds and frames, via its
// progress output and its rusage.
bool FfmpegRun(const Emulator& emu, int seconds, bool oneThread, double* cpu, int64_t* frames) {
    rusage ru{};
    std::vector<std::string> args = {"ffmpeg", "-nostdin",        "-v", "error", "-nostats", "-progress",
                                     "pipe:1", "-rtsp_transport", "tcp"};
    if (oneThread) args.insert(args.end(), {"-threads", "1"});
    args.insert(args.end(), {"-i", "rtsp://admin:admin@127.0.0.1:" + std::to_string(emu.rtsp) + "/11", "-t",
                             std::to_string(seconds), "-f", "null", "-"});
    const ky::test::ProcessResult run = ky::test::RunProcess(args, {}, {}, 0, &ru);
    *cpu = CpuSeconds(ru);
    *frames = 0;
    const std::string& text = run.out;
    for (size_t at = text.find("frame="); at != std::string::npos; at = text.find("frame=", at + 1))
        if (at == 0 || text[at - 1] == '\n') *frames = std::atoll(text.c_str() + at + 6);
    return run.exitCode == 0 && *frames > 0;
}

}   // namespace

int main(int argc, char** argv) {
    std::string emulatorPath;
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else
            emulatorPath = argv[i];
    }
    if (emulatorPath.empty()) emulatorPath = ky::test::EmulatorProcess::BinaryPath();
    Emulator emu;
    if (!emu.Start(emulatorPath)) {
        std::fprintf(stderr, "cannot start %s\n", emulatorPath.c_str());
        return 1;
    }

    // Rounds alternate the two sides so that load from elsewhere on the
    // machine hits both alike. Each side's count covers a whole session:
    // connect, probe, play for its share of the time, close.
    const int rounds = seconds >= 6 ? 3 : 1;
    const int share = std::max(1, seconds / rounds);
    KY_SDK_Init();
    Counter surface;
    double sdkCpu = 0, peerCpu[2] = {}, rss = 0;
    int64_t sdkFrames = 0, peerFrames[2] = {};
    for (int round = 0; round < rounds; ++round) {
        rusage r0{}, r1{};
        getrusage(RUSAGE_SELF, &r0);
        const int64_t f0 = surface.frames;
        int error = 0;
        const KY_HANDLE h =
            KY_SDK_LoginExt("127.0.0.1", "admin", "admin", static_cast<uint16_t>(emu.http), 5000, &error);
        KY_PLAY_INFO info{1, 0, 0, 7};
        if (h <= 0 || KY_SDK_RealPlayExt(h, &surface, &info) != 0) {
            std::fprintf(stderr, "login or play failed (%d)\n", error);
            return 1;
        }
        for (int i = 0; i < 200 && surface.frames == f0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (surface.frames == f0) {
            std::fprintf(stderr, "no picture\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(share));
        rss = std::max(rss, RssMb());
        KY_SDK_StopRealPlay(h);
        KY_SDK_Logout(h);
        getrusage(RUSAGE_SELF, &r1);
        sdkCpu += CpuSeconds(r1) - CpuSeconds(r0);
        sdkFrames += surface.frames - f0;

        std::printf("round %d: sdk %lld frames %.2f s CPU", round + 1, static_cast<long long>(surface.frames - f0),
                    CpuSeconds(r1) - CpuSeconds(r0));
        for (int one = 0; one < 2; ++one) {
            double cpu = 0;
            int64_t frames = 0;
            if (!FfmpegRun(emu, share, one, &cpu, &frames)) {
                std::fprintf(stderr, "ffmpeg run failed\n");
                return 1;
            }
            peerCpu[one] += cpu;
            peerFrames[one] += frames;
            std::printf(", ffmpeg%s %lld frames %.2f s CPU", one ? " -threads 1" : "", static_cast<long long>(frames),
                        cpu);
        }
        std::printf("\n");
    }
    KY_SDK_Cleanup();
    const double sdkUs = sdkFrames > 0 ? sdkCpu * 1e6 / sdkFrames : 0;
    const double threadsUs = peerCpu[0] * 1e6 / peerFrames[0], oneUs = peerCpu[1] * 1e6 / peerFrames[1];
    const int best = oneUs < threadsUs ? 1 : 0;
    const double peerUs = std::min(threadsUs, oneUs);
    const double ratio = peerUs > 0 ? sdkUs / peerUs : 0;
    std::printf("stream /11 %dx%d (the emulator offers no 1920x1080), %d s\n", surface.width.load(),
                surface.height.load(), seconds);
    std::printf("SDK (decode + BGRA + present): %lld frames, %.0f us CPU per frame\n",
                static_cast<long long>(sdkFrames), sdkUs);
    std::printf("ffmpeg -f null:                %lld frames, %.0f us CPU per frame (default threads)\n",
                static_cast<long long>(peerFrames[0]), threadsUs);
    std::printf("ffmpeg -threads 1 -f null:     %lld frames, %.0f us CPU per frame\n",
                static_cast<long long>(peerFrames[1]), oneUs);
    std::printf("ratio sdk/ffmpeg: %.2f (goal <= 1.2); resident memory playing: %.1f MB (goal < 150)\n", ratio, rss);
    std::printf(
        "sdk_us_per_frame=%.0f ffmpeg_us_per_frame=%.0f ratio=%.2f width=%d height=%d sdk_frames=%lld "
        "ffmpeg_frames=%lld ffmpeg_threads=%s rss_mb=%.1f\n",
        sdkUs, peerUs, ratio, surface.width.load(), surface.height.load(), static_cast<long long>(sdkFrames),
        static_cast<long long>(peerFrames[best]), best ? "1" : "auto", rss);
    return 0;
}
