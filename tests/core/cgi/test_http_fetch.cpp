// CHttpFetch against a scripted loopback server: what goes over the wire
// (credentials only in a header), how the body's end is found, the size
// limit, time-outs and cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/cgi/HttpFetch.h"
#include "tests/support/ScriptedServer.h"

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
    ASSERT_TRUE(server.Ok());
    Fetched f = Get(server.Port(), "/sd/20240115/", Patient(), "admin", "p@ss:w0rd");
    ASSERT_EQ(f.result, HttpFetchResult::Ok);
    ASSERT_TRUE(server.WaitFinished(1));
    const std::string request = server.Received();
    // printf 'admin:p@ss:w0rd' | base64
    EXPECT_EQ(request,
              "GET /sd/20240115/ HTTP/1.0\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server.Port()) +
                  "\r\n"
                  "Accept: */*\r\n"
                  "User-Agent: KyCameraTool\r\n"
                  "Authorization: Basic YWRtaW46cEBzczp3MHJk\r\n"
                  "Connection: close\r\n\r\n");
    EXPECT_EQ(request.find("p@ss"), std::string::npos);
    EXPECT_EQ(f.page.body, "ok");

    // No user: no Authorization line at all.
    ScriptedServer anonymous(Mode::ReplyThenClose, ScriptedServer::HttpReply("ok", true));
    ASSERT_EQ(Get(anonymous.Port(), "/log/syslog.txt", Patient(), "", "").result, HttpFetchResult::Ok);
    anonymous.WaitFinished(1);
    EXPECT_EQ(anonymous.Received().find("Authorization"), std::string::npos);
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

TEST(HttpFetch, BodyEndsAtContentLengthOrAtClose) {
    // Length given, connection kept open: done once the body is in.
    {
        ScriptedServer server(Mode::ReplyKeepOpen,
                              Reply("HTTP/1.1 200 OK\r\nContent-Type:text/html\r\nContent-Length: 5", "hello"));
        Fetched f = Get(server.Port(), "/sd/");
        ASSERT_EQ(f.result, HttpFetchResult::Ok);
        EXPECT_EQ(f.page.status, 200);
        EXPECT_EQ(f.page.body, "hello");
        EXPECT_EQ(f.page.contentLength, 5);
        EXPECT_EQ(f.page.ContentType(), "text/html");
    }
    // Bytes beyond the stated length are not part of the body.
    {
        ScriptedServer server(Mode::ReplyThenClose, Reply("HTTP/1.1 200 OK\r\ncontent-length:3", "abcdef"));
        Fetched f = Get(server.Port(), "/");
        ASSERT_EQ(f.result, HttpFetchResult::Ok);
        EXPECT_EQ(f.page.body, "abc");
    }
    // No length: the body runs until the camera closes, even in slow pieces.
    {
        ScriptedServer::Script s;
        s.reply = Reply("HTTP/1.0 200 OK\r\nContent-Type: text/plain", std::string(40000, 'L') + "end");
        s.chunkSize = 7000;
        s.chunkGapMs = 5;
        ScriptedServer server(s);
        Fetched f = Get(server.Port(), "/log/syslog.txt");
        ASSERT_EQ(f.result, HttpFetchResult::Ok);
        EXPECT_EQ(f.page.contentLength, -1);
        EXPECT_EQ(f.page.body.size(), 40003u);
        EXPECT_EQ(f.page.body.substr(40000), "end");
    }
    // Closed before the stated length arrived: not a complete page.
    {
        ScriptedServer server(Mode::ReplyThenClose, Reply("HTTP/1.1 200 OK\r\nContent-Length: 100", "short"));
        EXPECT_EQ(Get(server.Port(), "/").result, HttpFetchResult::Malformed);
    }
    // An empty body with a length of zero.
    {
        ScriptedServer server(Mode::ReplyKeepOpen, Reply("HTTP/1.1 200 OK\r\nContent-Length: 0", ""));
        Fetched f = Get(server.Port(), "/");
        ASSERT_EQ(f.result, HttpFetchResult::Ok);
        EXPECT_TRUE(f.page.body.empty());
    }
}

TEST(HttpFetch, UnreadableRepliesAreMalformed) {
    const std::string bad[] = {
        "garbage\r\n\r\n",
        Reply("HTTP/1.1 2OO OK", "x"),
        Reply("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4", "abcd"),
        Reply("HTTP/1.1 200 OK\r\nContent-Length: -1", "abcd"),
        Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "4\r\nabcd\r\n0\r\n\r\n"),
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n",   // head never finished
        "",                                           // closed without a word
    };
    for (const auto& reply : bad) {
        ScriptedServer server(Mode::ReplyThenClose, reply);
        EXPECT_EQ(Get(server.Port(), "/").result, HttpFetchResult::Malformed) << reply;
    }
    // A head that never ends is cut off at the head limit.
    ScriptedServer endless(Mode::ReplyKeepOpen, "HTTP/1.1 200 OK\r\n" + std::string(40000, 'h'));
    EXPECT_EQ(Get(endless.Port(), "/").result, HttpFetchResult::Malformed);
}

TEST(HttpFetch, SizeLimit) {
    HttpFetchOptions o = Patient();
    o.maxBodyBytes = 1000;
    {
        // The stated length alone is enough to refuse.
        ScriptedServer server(Mode::ReplyKeepOpen, Reply("HTTP/1.1 200 OK\r\nContent-Length: 5000000", "x"));
        EXPECT_EQ(Get(server.Port(), "/", o).result, HttpFetchResult::TooLarge);
    }
    {
        ScriptedServer server(Mode::ReplyThenClose, Reply("HTTP/1.1 200 OK", std::string(1001, 'x')));
        EXPECT_EQ(Get(server.Port(), "/", o).result, HttpFetchResult::TooLarge);
    }
    {
        ScriptedServer server(Mode::ReplyThenClose, Reply("HTTP/1.1 200 OK", std::string(1000, 'x')));
        Fetched f = Get(server.Port(), "/", o);
        EXPECT_EQ(f.result, HttpFetchResult::Ok);
        EXPECT_EQ(f.page.body.size(), 1000u);
    }
}

TEST(HttpFetch, RejectedCredentialsArriveAsStatus) {
    ScriptedServer server(Mode::ReplyThenClose,
                          Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"ky7200\"\r\n"
                                "Content-Length: 16",
                                "401 Unauthorized"));
    Fetched f = Get(server.Port(), "/sd/");
    ASSERT_EQ(f.result, HttpFetchResult::Ok);
    EXPECT_EQ(f.page.status, 401);
    EXPECT_EQ(f.page.Header("www-authenticate"), "Basic realm=\"ky7200\"");
}

TEST(HttpFetch, SilentCameraTimesOutAndNoCameraIsNoConnection) {
    ScriptedServer server(Mode::NeverAnswer, "");
    HttpFetchOptions idle = Patient();
    idle.idleTimeoutMs = 200;
    EXPECT_EQ(Get(server.Port(), "/sd/", idle).result, HttpFetchResult::TimedOut);

    // A camera trickling bytes forever is stopped by the overall deadline.
    ScriptedServer::Script s;
    s.mode = Mode::ReplyKeepOpen;
    s.reply = Reply("HTTP/1.1 200 OK", std::string(100000, 'x'));
    s.chunkSize = 1;
    s.chunkGapMs = 20;
    ScriptedServer trickle(s);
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

TEST(HttpFetch, ExtraHeadersAreSent) {
    ScriptedServer server(
        Mode::ReplyThenClose,
        Reply("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1/10\r\nContent-Length: 2", "ab"));
    HttpFetchOptions o = Patient();
    o.extraHeaders = {{"Range", "bytes=0-1"}};
    Fetched f = Get(server.Port(), "/sd/a.mp4", o);
    ASSERT_EQ(f.result, HttpFetchResult::Ok);
    EXPECT_EQ(f.page.status, 206);
    EXPECT_EQ(f.page.Header("Content-Range"), "bytes 0-1/10");
    server.WaitFinished(1);
    EXPECT_NE(server.Received().find("\r\nRange: bytes=0-1\r\n"), std::string::npos);
}
