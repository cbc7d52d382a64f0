#pragma once
// One live stream of one login: RTSP over TCP read with FFmpeg on a thread of
// its own, H.264 decoded and converted to 32-bit BGRA for the caller's
// surface with the drawing layer painted in, G.711 sound decoded for the
// audio output while sound is on, packets copied to a recording, and the
// latest picture kept for snapshots. A dropped stream is reopened with
// back-off; every blocking FFmpeg call is interruptible, so Stop returns at
// once even while the camera hangs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sdk/H264Units.h"
#include "core/sdk/KySdk.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace ky::sdk {

class DrawLayer;
class MediaRecorder;
struct Session;

// The sound output of one login, shared by the caller's thread (switching
// sound on and off) and the player thread (writing samples).
class AudioSlot {
public:
    ~AudioSlot();
    // Takes an opened output; the previous one is closed.
    void Set(KySdkAudioOutput* output);
    void Clear();
    bool On() const { return on_.load(std::memory_order_acquire); }
    void Write(const int16_t* samples, int count);

private:
    std::mutex mutex_;
    KySdkAudioOutput* out_ = nullptr;
    std::atomic<bool> on_{false};
};

struct PlayerConfig {
    KY_HANDLE handle = 0;
    std::string host;
    int rtspPort = 554;
    std::string user, password;
    std::string path = "/11";
    KySdkSurface* surface = nullptr;    // may be null: decode only
    std::shared_ptr<Session> session;   // display mode, liveness
    std::shared_ptr<DrawLayer> draw;
    std::shared_ptr<AudioSlot> audio;
    int ioTimeoutMs = 5000;   // socket I/O and silence before a reconnect
    int minBackoffMs = 250;
    int maxBackoffMs = 8000;
};

// rtsp://user:password@host:port/path with user and password percent-encoded.
std::string BuildRtspUrl(const std::string& host, int port, const std::string& user, const std::string& password,
                         const std::string& path);

class LivePlayer : public std::enable_shared_from_this<LivePlayer> {
public:
    static std::shared_ptr<LivePlayer> Create(PlayerConfig config);
    ~LivePlayer();
    LivePlayer(const LivePlayer&) = delete;
    LivePlayer& operator=(const LivePlayer&) = delete;

    // Starts the player thread.
    void Start();
    // Interrupts any blocking call, finishes a recording and ends the thread.
    // Called on the player thread itself (from a surface callback) it only
    // asks the thread to end.
    void Stop();

    // Size of the latest decoded picture. Waits up to waitMs for the first
    // one while the stream is being opened. False when there is none.
    bool PictureSize(int* width, int* height, int waitMs) const;
    // 0, or negative: -1 no picture yet or not encodable, -2 file not written.
    int Snapshot(const std::string& path) const;
    // 0 or -1 (stream not open yet, file not writable); *error says why.
    int StartRecord(const std::string& path, std::string* error);
    void StopRecord();
    bool Recording() const;
    // Milliseconds of picture recorded so far; -1 when no recording runs.
    int64_t RecordedMs() const;

    KySdkSurface* Surface() const { return config_.surface; }
    // Frames decoded so far (benchmarks, tests).
    int64_t FramesDecoded() const { return frames_.load(); }
    // Bytes of video and sound packets read so far (the live bit rate).
    int64_t BytesRead() const { return bytes_.load(); }

private:
    explicit LivePlayer(PlayerConfig config);
    void Run();
    bool Open();
    void ReadLoop();
    void Close();
    void VideoUnits(const AVPacket* pkt);
    void DecodeVideo(const AVPacket* pkt);
    void DecodeAudio(const AVPacket* pkt);
    void Present(const AVFrame* frame);
    static int Interrupt(void* self);
    void SetDeadline(int ms);

    PlayerConfig config_;
    std::string url_;   // holds the password: never logged
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> deadlineNs_{0};
    std::mutex waitMutex_;
    std::condition_variable waitCv_;

    // Player thread only.
    AVFormatContext* in_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audioDec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* audioFrame_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    std::vector<uint8_t> pixels_;
    std::vector<int16_t> samples_;
    int videoIndex_ = -1, audioIndex_ = -1;
    bool waitKey_ = true;
    bool ownUnits_ = false;   // video split by units_, not by FFmpeg's parser
    H264Units units_;
    std::vector<H264Units::Chunk> chunks_;
    std::vector<H264Units::Unit> doneUnits_;
    AVPacket* scratch_ = nullptr;
    bool gotFrame_ = false;
    bool lost_ = false;   // StreamState(false) was reported

    // Shared with the caller's threads.
    mutable std::mutex pictureMutex_;
    mutable std::condition_variable pictureCv_;
    AVFrame* latest_ = nullptr;   // a reference to the latest decoded picture
    int width_ = 0, height_ = 0;

    mutable std::mutex recordMutex_;
    std::unique_ptr<MediaRecorder> recorder_;
    AVCodecParameters* videoPar_ = nullptr;   // of the open stream, for recordings
    AVCodecParameters* audioPar_ = nullptr;
    int videoTbNum_ = 1, videoTbDen_ = 90000, audioTbNum_ = 1, audioTbDen_ = 8000;
    double fps_ = 0;   // 0: not known (yet)
    bool streamOpen_ = false;

    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> bytes_{0};
};

}   // namespace ky::sdk
