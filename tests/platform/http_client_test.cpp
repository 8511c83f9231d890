/*
 * Exercises the HTTP client against a shared local test server: URL splitting, status codes,
 * redirects, cookies, request headers, POST, streaming into a refusing sink, decoding compressed
 * bodies, and the ways a transfer can end early. Failures come back as values in HttpResult, with
 * status 0 when no answer arrived and an error text holding the reason; the tests look for a fixed
 * phrase within that text. A failed transfer hands no body on, and the same client must still
 * serve the next request.
 */
#include "platform/http_client.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/http_test_server.h"

namespace varnel {
namespace {

using testing::HttpTestServer;

// One URL and the host, port and path that the three Get functions must split it into.
struct UrlPartsCase {
    const char* url;
    const char* host;
    int port;
    const char* path;
};

// The cases show the rules: the host is lowercased and the port defaults to 80 or 443 by scheme.
// The scheme's case does not matter, and a missing scheme counts as http. User info is dropped, a
// query without a path gives the path /, the path keeps its query, and an IPv6 host keeps its
// brackets.
TEST(UrlParts, SplitsHostPortAndPath) {
    const UrlPartsCase cases[] = {
        {"http://WWW.Example.COM:8080/a/b?c=1", "www.example.com", 8080, "/a/b?c=1"},
        {"http://example.com", "example.com", 80, "/"},
        {"https://Example.com/x", "example.com", 443, "/x"},
        {"HTTP://a.b/", "a.b", 80, "/"},
        {"example.com/page.html", "example.com", 80, "/page.html"},
        {"http://user@host.cn:81/p", "host.cn", 81, "/p"},
        {"http://a.cn?next=/b", "a.cn", 80, "/"},
        {"http://[::1]:8000/v", "[::1]", 8000, "/v"},
    };
    for (const UrlPartsCase& c : cases) {
        EXPECT_EQ(GetUrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(GetUrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(GetUrlPath(c.url), c.path) << c.url;
    }
}

// Each test gets a fresh HttpClient, so cookies start empty, while the server is shared and must
// be up before any test body runs.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Running()); }
    // Sends to the shared server's address for path with the given options and writes the body
    // into body.
    HttpResult Get(const std::string& path, std::string& body, HttpOptions options = {}) {
        return client.SendRequest(server.Url(path), options, body);
    }
    HttpTestServer& server = testing::SharedHttpTestServer();
    HttpClient client;
};

TEST_F(HttpClientTest, AnswersOfTheServer) {
    struct Case {
        const char* path;
        long status;
        bool succeeded;
        const char* body;
    };
    // The files server repeats the path up to size bytes: /files/a is 8 characters, so 12 bytes
    // are /files/a plus /fil. Error statuses leave the body empty, and three redirects end at a
    // page that says arrived.
    const Case cases[] = {
        {"/files/a?size=12", 200, true, "/files/a/fil"},
        {"/status/404", 404, false, ""},
        {"/status/500", 500, false, ""},
        {"/redirect/3", 200, true, "arrived"},
    };
    for (const Case& c : cases) {
        std::string body;
        const HttpResult result = Get(c.path, body);
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.Succeeded(), c.succeeded) << c.path;
        EXPECT_EQ(body, c.body) << c.path;
        // bytesWritten counts what reached the body, so it is 0 for the error pages.
        EXPECT_EQ(result.bytesWritten, static_cast<std::int64_t>(body.size())) << c.path;
    }
}

TEST_F(HttpClientTest, StatusOfAnErrorPageIsTheReason) {
    std::string body;
    const HttpResult result = Get("/status/404", body);
    // No transport error text is set: the reason comes from the status alone.
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.FailureText(), "服务器返回 HTTP 404");
}

TEST_F(HttpClientTest, TransportFailuresAreValues) {
    std::string body;
    // Each result is checked only for a fixed phrase inside error, so the words around it may
    // change.
    HttpResult loop = Get("/loop", body);
    EXPECT_FALSE(loop.Succeeded());
    EXPECT_NE(loop.error.find("重定向次数过多"), std::string::npos) << loop.error;

    HttpResult shortBody = Get("/short", body);
    EXPECT_FALSE(shortBody.Succeeded());
    EXPECT_NE(shortBody.error.find("内容不完整"), std::string::npos) << shortBody.error;
    // The partial bytes of the short answer are not handed on.
    EXPECT_TRUE(body.empty());

    HttpResult refused =
        client.SendRequest("http://127.0.0.1:" + std::to_string(testing::ClosedLocalPort()) + "/", {}, body);
    EXPECT_FALSE(refused.Succeeded());
    EXPECT_EQ(refused.status, 0);
    EXPECT_NE(refused.error.find("无法连接服务器"), std::string::npos) << refused.error;

    // An ftp address fails as an unsupported protocol rather than as a connection error.
    HttpResult ftp = client.SendRequest("ftp://127.0.0.1/x", {}, body);
    EXPECT_FALSE(ftp.Succeeded());
    EXPECT_NE(ftp.error.find("不支持的协议"), std::string::npos) << ftp.error;
}

TEST_F(HttpClientTest, KeepGoingCancelsASlowBody) {
    std::atomic<bool> go{true};
    HttpOptions options;
    // keepGoing is polled during the transfer; once stopper clears go after 300 ms, the client
    // gives up and marks the result cancelled. The 20 s bound keeps a transfer that never stops
    // from passing unnoticed.
    options.keepGoing = [&go] { return go.load(); };
    std::thread stopper([&go] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        go = false;
    });
    const auto start = std::chrono::steady_clock::now();
    std::string body;
    const HttpResult result = Get("/slow", body, options);
    stopper.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Cookies set by the server live in the client that received them: the same client sends token=abc
// back, and a fresh one sends none.
TEST_F(HttpClientTest, CookiesLastAsLongAsTheClient) {
    std::string body;
    ASSERT_TRUE(Get("/cookie/set", body).Succeeded());
    ASSERT_TRUE(Get("/cookie/get", body).Succeeded());
    EXPECT_EQ(body, "token=abc");
    HttpClient fresh;
    ASSERT_TRUE(fresh.SendRequest(server.Url("/cookie/get"), {}, body).Succeeded());
    EXPECT_EQ(body, "");
}

TEST_F(HttpClientTest, RequestHeadersNameTheProgram) {
    std::string body;
    HttpOptions options;
    // The header is given as a raw line. The caller's lowercase referer takes the place of the
    // client's own, and the case-sensitive find shows that no Referer: line was added.
    options.headers = {"referer: http://elsewhere/"};
    ASSERT_TRUE(Get("/headers", body, options).Succeeded());
    EXPECT_NE(body.find("User-Agent: Varnel/"), std::string::npos) << body;
    EXPECT_NE(body.find("Accept-Language: zh-CN"), std::string::npos) << body;
    // The caller's own Referer (any case) is the only one.
    EXPECT_NE(body.find("referer: http://elsewhere/"), std::string::npos) << body;
    EXPECT_EQ(body.find("Referer:"), std::string::npos) << body;
}

TEST_F(HttpClientTest, PostSendsTheBodyAndOtherMethodsAreRefused) {
    std::string body;
    HttpOptions post;
    // The method must be spelled POST exactly; the lowercase spelling is refused with no answer
    // read, so status stays 0.
    post.method = "POST";
    post.body = "a=1&b=2";
    ASSERT_TRUE(Get("/", body, post).Succeeded());
    EXPECT_EQ(body, "posted:a=1&b=2");
    HttpOptions lower;
    lower.method = "post";
    const HttpResult refused = Get("/", body, lower);
    EXPECT_FALSE(refused.Succeeded());
    EXPECT_EQ(refused.status, 0);
}

TEST_F(HttpClientTest, ARefusingSinkFailsWithItsReason) {
    const HttpResult result =
        client.SendRequest(server.Url("/files/x?size=5000"), {}, [](std::string_view, std::string& error) {
            error = "磁盘已满";
            return false;
        });
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.error, "磁盘已满");
}

// A server that sends a couple of bytes a second, a byte a second, or nothing at
// all (before its status line or after it) fails the transfer once the low-speed
// window has passed, with the reason; nothing of it is handed on as a body.
TEST_F(HttpClientTest, ATricklingServerFailsTheTransfer) {
    for (const char* path : {"/trickle", "/drip?announce=1000&every=1", "/silent", "/silent-headers"}) {
        HttpOptions options;
        options.stallTimeoutMs = 2000;  // the window a test can wait for; the limit is the default
        std::string body;
        const HttpResult result = Get(path, body, options);
        EXPECT_FALSE(result.Succeeded()) << path;
        EXPECT_FALSE(result.cancelled) << path;
        // All four paths end with the same slow-transfer reason, not as a cancel.
        EXPECT_NE(result.error.find("传输过慢"), std::string::npos) << path << ": " << result.error;
        EXPECT_TRUE(body.empty()) << path;
    }
}

// What a hostile server sends ends the exchange with its own reason: a redirect to
// a scheme this client refuses, header lines without end, a compressed body that
// decodes without end.
TEST_F(HttpClientTest, HostileAnswersFailWithTheirReason) {
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/redirect-to?file:///etc/passwd", "不支持的协议"},
        {"/redirect-to?ftp://127.0.0.1/x", "不支持的协议"},
        {"/endless-headers", "报头过长"},
        {"/bomb", "解压后大得不合理"},
    };
    for (const auto& c : cases) {
        std::string body;
        const HttpResult result = Get(c.path, body);
        EXPECT_FALSE(result.Succeeded()) << c.path;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.path << ": " << result.error;
        EXPECT_TRUE(body.empty()) << c.path;
        // The client is still good for the next request.
        EXPECT_TRUE(Get("/files/a?size=12", body).Succeeded()) << c.path;
    }
}

// An overall deadline ends even a transfer that keeps above the low-speed limit.
TEST_F(HttpClientTest, AnOverallDeadlineEndsTheExchange) {
    HttpOptions options;
    // A limit of 1 byte a second keeps the low-speed check from firing on /slow, so only the 1500
    // ms total deadline can end it.
    options.lowSpeedBytesPerSecond = 1;
    options.totalTimeoutMs = 1500;
    std::string body;
    const HttpResult result = Get("/slow", body, options);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_NE(result.error.find("网络超时"), std::string::npos) << result.error;
}

// A compressed body reaches the caller as the resource itself.
TEST_F(HttpClientTest, CompressedBodiesAreDecoded) {
    // /files/gzip is 11 characters, so size 11 is exactly one copy. Size 0 checks an empty
    // compressed body, and 200000 is 18181 copies plus the first 9 characters.
    for (const int size : {0, 11, 200000}) {
        std::string body;
        const HttpResult result = Get("/gzip?size=" + std::to_string(size), body);
        ASSERT_TRUE(result.Succeeded()) << result.FailureText();
        std::string expected;
        while (expected.size() < static_cast<std::size_t>(size)) expected += "/files/gzip";
        expected.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(body, expected) << size;
    }
}

// A server that sent more than it announced leaves its surplus on the connection:
// the next address must not read it as its answer, nor fail for it.
TEST_F(HttpClientTest, SurplusOfOneAnswerNeverSpoilsTheNext) {
    for (int round = 0; round < 3; ++round) {
        std::string body;
        // Only the body of the overlong answer is checked; whether it counts as a success is not.
        const HttpResult first = Get("/overlong", body);
        EXPECT_EQ(body, "hello");
        (void)first;
        const HttpResult next = Get("/files/a?size=12", body);
        EXPECT_TRUE(next.Succeeded()) << next.FailureText();
        EXPECT_EQ(body, "/files/a/fil");
    }
}

// An answer that is no HTTP is said to be so, not taken for an address of another scheme.
TEST(HttpClientProtocol, AnAnswerThatIsNoHttpIsNamedAsSuch) {
    // A raw listener on loopback: sin_port is zero, so bind picks a free port and getsockname
    // reads back which one.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Reads one request, answers with a line that is no status line, and closes the connection, so
    // the client has nothing more to read.
    std::thread answerer([listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char request[4096];
        (void)::recv(connection, request, sizeof request, 0);
        const char reply[] = "this is not http at all\r\n\r\n";
        (void)::send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    });
    HttpClient client;
    std::string body;
    const HttpResult result =
        client.SendRequest("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", {}, body);
    answerer.join();
    ::close(listener);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_NE(result.error.find("不是有效的 HTTP"), std::string::npos) << result.error;
    // The reply must not be taken for an address of another scheme.
    EXPECT_EQ(result.error.find("不支持的协议"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace varnel
