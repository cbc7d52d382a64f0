// CHttpFetch against a scripted loopback server: what goes over the wire
// (credentials only in a header), how the body's end is found, the size
// limit, time-outs and cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/cgi/HttpFetch.h"
#include "tests/support/CgiWire.h"

using ky::test::ScriptedServer;
using Mode = ScriptedServer::Mode;

namespace {

// Longer than the ctest time-out: a fetch that missed the body's end would
// hang and be killed instead of passing slowly.
constexpr int kNeverMs = 600000;

HttpFetchOptions Patient() {
    HttpFetchOptions o;
    o.idleTimeoutMs = kNeverMs;
    o.totalTimeoutMs = 0;
    return o;
}

struct Fetched {
    HttpFetchResult result = HttpFetchResult::BadRequest;
    HttpPage page;
};

Fetched Get(uint16_t port, const std::string& path, const HttpFetchOptions& options = Patient(),
            const std::string& user = "admin", const std::string& password = "admin") {
    Fetched f;
    f.result = CHttpFetch::Get("127.0.0.1", port, user, password, path, options, &f.page);
    return f;
}

std::string Reply(const std::string& head, const std::string& body) { return head + "\r\n\r\n" + body; }

}   // namespace

TEST(HttpFetch, RequestCarriesCredentialsOnlyInTheAuthorizationHeader) {
    ScriptedServer server(Mode::ReplyThenClose, ScriptedServer::HttpReply("ok", true));
    Fetched f = Get(server.Port(), "/sd/20240115/", Patient(), "admin", "p@ss:w0rd");
    ASSERT_EQ(f.result, HttpFetchResult::Ok);
    ASSERT_TRUE(server.WaitFinished(1));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port());
    // printf 'admin:p@ss:w0rd' | base64
    EXPECT_EQ(server.Received(), "GET /sd/20240115/ HTTP/1.0\r\n" + host +
                                     "\r\nAccept: */*\r\nUser-Agent: KyCameraTool\r\n"
                                     "Authorization: Basic YWRtaW46cEBzczp3MHJk\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(f.page.body, "ok");

    // No user: no Authorization line at all; extra headers go as given.
    ScriptedServer anonymous(Mode::ReplyThenClose, ScriptedServer::HttpReply("ok", true));
    HttpFetchOptions range = Patient();
    range.extraHeaders = {{"Range", "bytes=0-1"}};
    ASSERT_EQ(Get(anonymous.Port(), "/log/syslog.txt", range, "", "").result, HttpFetchResult::Ok);
    anonymous.WaitFinished(1);
    EXPECT_EQ(anonymous.Received().find("Authorization"), std::string::npos);
    EXPECT_NE(anonymous.Received().find("\r\nRange: bytes=0-1\r\n"), std::string::npos);
}

TEST(HttpFetch, UnsafePathsAndHeadersAreRefusedBeforeConnecting) {
    ScriptedServer server(Mode::ReplyThenClose, ScriptedServer::HttpReply("ok", true));
    for (const char* path : {"", "sd/", "/sd/ x", "/sd/\r\nX-Evil: 1", "/sd/\x7f", "http://127.0.0.1/sd/"}) {
        Fetched f = Get(server.Port(), path);
        EXPECT_EQ(f.result, HttpFetchResult::BadRequest) << path;
    }
    HttpFetchOptions o = Patient();
    o.extraHeaders = {{"Range", "bytes=0-1\r\nX-Evil: 1"}};
    EXPECT_EQ(Get(server.Port(), "/sd/", o).result, HttpFetchResult::BadRequest);
    o.extraHeaders = {{"Bad Name", "1"}};
    EXPECT_EQ(Get(server.Port(), "/sd/", o).result, HttpFetchResult::BadRequest);
    // Credentials too long for the Base64 buffer are refused, never cut.
    EXPECT_EQ(Get(server.Port(), "/sd/", Patient(), "admin", std::string(300, 'x')).result,
              HttpFetchResult::BadRequest);
    EXPECT_EQ(server.Accepted(), 0);
}

// Replies, where their body ends, and the body limit: golden/fetch.txt.
TEST(HttpFetch, RepliesAndWhereTheirBodyEnds) {
    ky::test::ExpectGoldenResults(
        KY_FETCH_GOLDEN, {{"Fetch", [](const auto& a) {
                               ScriptedServer server(ky::test::CameraScript(a.at(0), a.at(1), a.at(2)));
                               HttpFetchOptions o = Patient();
                               o.maxBodyBytes = 10;
                               const Fetched f = Get(server.Port(), "/sd/", o);
                               if (f.result == HttpFetchResult::Malformed) return std::string("malformed");
                               if (f.result == HttpFetchResult::TooLarge) return std::string("too large");
                               if (f.result != HttpFetchResult::Ok) return "result " + std::to_string(int(f.result));
                               const std::string header = a.at(3).empty() ? "" : " [" + f.page.Header(a.at(3)) + "]";
                               return "ok " + std::to_string(f.page.status) + " " +
                                      std::to_string(f.page.contentLength) + " \"" + f.page.body + "\"" + header;
                           }}});
    // A long body without a length, and a head that never ends (cut off at
    // the head limit).
    ScriptedServer big(Mode::ReplyThenClose, Reply("HTTP/1.0 200 OK", std::string(40000, 'L')));
    EXPECT_EQ(Get(big.Port(), "/").page.body, std::string(40000, 'L'));
    ScriptedServer endless(Mode::ReplyKeepOpen, "HTTP/1.1 200 OK\r\n" + std::string(40000, 'h'));
    EXPECT_EQ(Get(endless.Port(), "/").result, HttpFetchResult::Malformed);
}

TEST(HttpFetch, SilentCameraTimesOutAndNoCameraIsNoConnection) {
    ScriptedServer server(Mode::NeverAnswer, "");
    HttpFetchOptions idle = Patient();
    idle.idleTimeoutMs = 200;
    EXPECT_EQ(Get(server.Port(), "/sd/", idle).result, HttpFetchResult::TimedOut);

    // A camera trickling bytes forever is stopped by the overall deadline.
    ScriptedServer trickle(ky::test::CameraScript("open", "1/20", Reply("HTTP/1.1 200 OK", std::string(100000, 'x'))));
    HttpFetchOptions total = Patient();
    total.totalTimeoutMs = 300;
    EXPECT_EQ(Get(trickle.Port(), "/", total).result, HttpFetchResult::TimedOut);
    EXPECT_EQ(Get(ScriptedServer::ClosedPort(), "/sd/").result, HttpFetchResult::Connect);
}

TEST(HttpFetch, CancelFlagStopsAWaitingFetch) {
    ScriptedServer server(Mode::NeverAnswer, "");
    std::atomic<bool> cancel{false};
    HttpFetchOptions o = Patient();
    o.cancel = &cancel;
    Fetched f;
    std::thread worker([&] { f = Get(server.Port(), "/sd/", o); });
    // Raised once the request is waiting for its answer.
    while (server.Received().find("\r\n\r\n") == std::string::npos) std::this_thread::yield();
    cancel = true;
    worker.join();
    EXPECT_EQ(f.result, HttpFetchResult::Cancelled);

    // Already raised: nothing is sent at all.
    ScriptedServer other(Mode::ReplyThenClose, ScriptedServer::HttpReply("x", true));
    EXPECT_EQ(Get(other.Port(), "/", o).result, HttpFetchResult::Cancelled);
    EXPECT_EQ(other.Accepted(), 0);
}

TEST(HttpFetch, SinkTakesTheBodyAndCanStopIt) {
    const std::string body(50000, 'v');
    ScriptedServer server(Mode::ReplyThenClose, ScriptedServer::HttpReply(body, true));
    HttpFetchOptions o = Patient();
    std::string taken;
    int64_t lengthSeen = -2;
    HttpPage page;
    o.sink = [&](const char* d, size_t n) {
        if (lengthSeen == -2) lengthSeen = page.contentLength;
        taken.append(d, n);
        return true;
    };
    ASSERT_EQ(CHttpFetch::Get("127.0.0.1", server.Port(), "admin", "admin", "/sd/a.mp4", o, &page),
              HttpFetchResult::Ok);
    EXPECT_EQ(taken, body);
    EXPECT_TRUE(page.body.empty());
    EXPECT_EQ(page.bodyBytes, body.size());
    EXPECT_EQ(lengthSeen, static_cast<int64_t>(body.size()));   // known before the first bytes

    ScriptedServer again(Mode::ReplyThenClose, ScriptedServer::HttpReply(body, true));
    o.sink = [](const char*, size_t) { return false; };
    EXPECT_EQ(CHttpFetch::Get("127.0.0.1", again.Port(), "admin", "admin", "/sd/a.mp4", o, &page),
              HttpFetchResult::Cancelled);
}
