// The HTTP front end against raw sockets on 127.0.0.1: slow clients hold no
// worker and are closed at their deadlines, oversized or malformed heads and
// bodies are refused in the one failure shape before they are read, Range
// reaches only the byte routes, the bearer header is compared as sent,
// sign-in attempts are limited, and idle or surplus connections are closed.

#include "client/content_store.hpp"
#include "server/project_server.hpp"
#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovel::server {
namespace {

using nlohmann::json;

struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class HttpFrontEndTest : public testing::InProcessServerTest {
protected:
    void TearDown() override {
        for (const int fd : sockets_) ::close(fd);
        InProcessServerTest::TearDown();
    }

    // A raw connection to the public port, closed at the end of the test.
    int connect_raw() {
        const int fd = testing::connect_loopback(port_);
        EXPECT_GE(fd, 0);
        // Failure guard only: a reply that never comes fails the test instead of hanging it.
        const timeval guard{30, 0};
        EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard), 0);
        sockets_.push_back(fd);
        return fd;
    }

    static bool send_text(int fd, const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t count = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) return false;
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    // One reply, read up to the end of its Content-Length body; what arrived
    // past it is kept for the next reply on that connection.
    std::optional<RawReply> read_reply(int fd) {
        std::string& bytes = unread_[fd];
        char buffer[4096];
        std::size_t head_end = std::string::npos;
        while ((head_end = bytes.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) return std::nullopt;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        RawReply reply;
        const std::string head = bytes.substr(0, head_end);
        if (!head.starts_with("HTTP/1.1 ")) return std::nullopt;
        reply.status = std::stoi(head.substr(9, 3));
        std::size_t line = head.find("\r\n");
        while (line != std::string::npos) {
            const std::size_t next = head.find("\r\n", line + 2);
            const std::string field = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            const auto colon = field.find(':');
            std::string name = field.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            reply.headers[name] = field.substr(colon + 2);
            line = next;
        }
        const std::size_t length = std::stoul(reply.headers["content-length"]);
        while (bytes.size() < head_end + 4 + length) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) return std::nullopt;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        reply.body = bytes.substr(head_end + 4, length);
        bytes.erase(0, head_end + 4 + length);
        return reply;
    }

    // Waits for the server to end the connection (reading and dropping what it still sends).
    static bool closed_by_server(int fd) {
        char buffer[4096];
        while (true) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count == 0 || (count < 0 && errno == ECONNRESET)) return true;
            if (count < 0) return false;  // the guard ran out
        }
    }

    // Still open: nothing to read yet and not ended.
    static bool still_open(int fd) {
        char byte = 0;
        const ssize_t count = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // A blob of `size` bytes in the project's content store; the path that serves it.
    std::string stored_blob(std::size_t size, std::byte fill) {
        const std::vector<std::byte> blob(size, fill);
        return "/api/content/sha256/" + LocalContentStore(package_ / "Content", "").put(blob).key.substr(7) +
               "?p=" + project_id_;
    }

    // A client that asked for `path`, got its 200 status line and reads no
    // more: it holds the worker writing its response. -1 if it got no 200.
    int stalled_reader(const std::string& path) {
        const int fd = connect_raw();
        if (!send_text(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n")) return -1;
        char status_line[12];
        if (::recv(fd, status_line, sizeof status_line, MSG_WAITALL) != 12) return -1;
        return std::string(status_line, 12) == "HTTP/1.1 200" ? fd : -1;
    }

    // Sends a request and reads its reply: its status, or 0 without one.
    int status_of(int fd, const std::string& request) {
        if (!send_text(fd, request)) return 0;
        const auto reply = read_reply(fd);
        return reply ? reply->status : 0;
    }

    std::string projects_request(const std::string& extra = "") const {
        return "GET /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
    }

    std::vector<int> sockets_;
    std::map<int, std::string> unread_;
};

TEST_F(HttpFrontEndTest, SlowClientsHoldNoWorkerAndAFreshRequestIsAnswered) {
    ProjectServerConfig config;
    config.http.workers = 2;
    // Out of reach: only the replies decide here.
    config.http.head_deadline = std::chrono::hours(1);
    config.http.transfer_deadline = std::chrono::hours(1);
    start(config);
    // Many more slow clients than workers, half stuck in their head, half in their body.
    std::vector<int> heads;
    std::vector<int> bodies;
    for (int at = 0; at < 16; ++at) {
        const int head = connect_raw();
        ASSERT_TRUE(send_text(head, "G"));
        heads.push_back(head);
        const int body = connect_raw();
        ASSERT_TRUE(send_text(body, "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\n"
                                    "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{"));
        bodies.push_back(body);
    }
    // Another byte each: they are still trickling.
    for (const int head : heads) ASSERT_TRUE(send_text(head, "E"));

    const auto fresh = httplib::Client("127.0.0.1", port_).Get("/api/projects");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
    for (const int fd : heads) EXPECT_TRUE(still_open(fd));
    for (const int fd : bodies) EXPECT_TRUE(still_open(fd));

    // Once they finish, each is answered.
    for (const int head : heads) ASSERT_TRUE(send_text(head, "T /api/projects HTTP/1.1\r\nHost: x\r\n\r\n"));
    for (const int body : bodies) ASSERT_TRUE(send_text(body, "}"));
    for (const int head : heads) {
        const auto reply = read_reply(head);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
    for (const int body : bodies) {
        const auto reply = read_reply(body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(json::parse(reply->body)["accepted"], false);  // no project named: refused by the route
    }
}

TEST_F(HttpFrontEndTest, ATricklingClientIsClosedAtItsDeadline) {
    ProjectServerConfig config;
    config.http.head_deadline = std::chrono::milliseconds(50);
    config.http.transfer_deadline = std::chrono::milliseconds(50);
    start(config);
    const int head = connect_raw();
    ASSERT_TRUE(send_text(head, "GET /api/projects HTTP/1.1\r\nHo"));
    const int body = connect_raw();
    ASSERT_TRUE(send_text(body, "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{"));
    for (const int fd : {head, body}) {
        const auto reply = read_reply(fd);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 408);
        EXPECT_EQ(json::parse(reply->body)["code"], "request_timeout");
        EXPECT_TRUE(closed_by_server(fd));
    }
    EXPECT_TRUE(httplib::Client("127.0.0.1", port_).Get("/api/projects"));
}

TEST_F(HttpFrontEndTest, BytesThatKeepComingDoNotPutOffTheDeadline) {
    ProjectServerConfig config;
    config.http.head_deadline = std::chrono::milliseconds(100);
    config.http.transfer_deadline = std::chrono::milliseconds(100);
    start(config);
    const std::string starts[] = {
        "GET /api/projects HTTP/1.1\r\nX-Slow: ",
        "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n",
    };
    for (const std::string& start : starts) {
        const int fd = connect_raw();
        ASSERT_TRUE(send_text(fd, start));
        // A byte at a time until the server answers; a deadline put off by
        // each byte would let this run to its end unanswered.
        bool answered = false;
        for (int byte = 0; byte < 4000 && !answered; ++byte) {
            if (!send_text(fd, "a")) {
                answered = true;  // ended: the reply is read below
                break;
            }
            pollfd polled{fd, POLLIN, 0};
            answered = ::poll(&polled, 1, 5) > 0;
        }
        EXPECT_TRUE(answered) << start;
        const auto reply = read_reply(fd);
        ASSERT_TRUE(reply) << start;
        EXPECT_EQ(reply->status, 408) << start;
    }
}

TEST_F(HttpFrontEndTest, AClientThatStopsReadingALargeBodyIsCutAndFreesItsWorker) {
    // Far more than the socket buffers and the server's output queue hold.
    const std::string path = stored_blob(std::size_t{48} << 20, std::byte{7});
    ProjectServerConfig config;
    config.http.workers = 1;
    config.http.transfer_deadline = std::chrono::milliseconds(50);
    start(config);
    // From now on nothing is read, and the worker is held until the reader is cut.
    const int stalled = stalled_reader(path);
    ASSERT_GE(stalled, 0);
    const auto fresh = httplib::Client("127.0.0.1", port_).Get("/api/projects");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
    EXPECT_TRUE(closed_by_server(stalled));
}

// What the process holds on its heap, in bytes (every arena and the mapped blocks).
[[maybe_unused]] std::size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Resident memory of this process (the server runs in it), from /proc:
// "VmHWM" the peak since the last reset, "VmRSS" now. 0 when unreadable.
[[maybe_unused]] std::size_t resident_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// Starts a new peak from what the process holds now.
[[maybe_unused]] void reset_resident_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A hundred clients ask for an 8 MiB blob and read nothing: the server's
// peak memory stays within its bounds for unsent replies (the file is read
// only as far as the clients take it), and the stalled clients are cut.
TEST_F(HttpFrontEndTest, RepliesThatAreNotReadHoldBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory resident";
#else
    const std::string path = stored_blob(std::size_t{8} << 20, std::byte{9});
    ProjectServerConfig config;
    config.http.transfer_deadline = std::chrono::milliseconds(100);
    start(config);
    {
        std::size_t received = 0;
        const auto warm = httplib::Client("127.0.0.1", port_).Get(path, [&](const char*, std::size_t count) {
            received += count;
            return true;
        });
        ASSERT_TRUE(warm);
        ASSERT_EQ(received, std::size_t{8} << 20);
    }
    ::malloc_trim(0);
    reset_resident_peak();
    const std::size_t before = resident_bytes("VmRSS");
    ASSERT_GT(before, 0u);
    constexpr int kClients = 100;
    std::vector<int> stalled;
    for (int at = 0; at < kClients; ++at) {
        const int fd = connect_raw();
        // Closed after the reply: one read to its end below ends too.
        ASSERT_TRUE(send_text(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        stalled.push_back(fd);
    }
    for (const int fd : stalled) EXPECT_TRUE(closed_by_server(fd));
    const std::size_t peak = resident_bytes("VmHWM");
    // 16 MiB unsent for all connections together, and per worker a file
    // chunk and the buffers of one connection (about 2.5 MiB): some 56 MiB,
    // measured near 50. The hundred replies held whole took about 700.
    EXPECT_LT(peak, before + (std::size_t{96} << 20))
        << "peak " << (peak >> 20) << " MiB, from " << (before >> 20) << " MiB";
#endif
}

TEST_F(HttpFrontEndTest, AConnectionKeepsNoLargeBuffersAfterALargeResponse) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not report through mallinfo2";
#else
    const std::string path = stored_blob(std::size_t{8} << 20, std::byte{5});
    start();
    const std::size_t before = heap_in_use();
    // Keep-alive clients that each fetched the blob once and stay connected.
    constexpr int kClients = 12;
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (int at = 0; at < kClients; ++at) {
        auto& client = *clients.emplace_back(std::make_unique<httplib::Client>("127.0.0.1", port_));
        client.set_keep_alive(true);
        std::size_t received = 0;
        const auto blob_reply = client.Get(path, [&](const char*, std::size_t count) {
            received += count;
            return true;
        });
        ASSERT_TRUE(blob_reply) << at;
        EXPECT_EQ(received, std::size_t{8} << 20) << at;
        // The next request is read only once the blob's response is over.
        const auto after = client.Get("/api/projects");
        ASSERT_TRUE(after) << at;
        EXPECT_EQ(after->status, 200) << at;
    }
    // Each held its output buffers would be several MiB per connection.
    EXPECT_LT(heap_in_use(), before + (std::size_t{16} << 20));
#endif
}

TEST_F(HttpFrontEndTest, AConnectionKeepsNoLargeBuffersAfterALargeRequestHead) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not report through mallinfo2";
#else
    start();
    const std::size_t before = heap_in_use();
    // Keep-alive connections that each sent one head of about 60 KiB (within
    // the limits), were answered, and stay open.
    constexpr int kClients = 200;
    std::string padding;
    for (int field = 0; field < 90; ++field) padding += "X-Pad-" + std::to_string(field) + ": " + std::string(670, 'a') + "\r\n";
    const std::string large_head = projects_request(padding);
    for (int at = 0; at < kClients; ++at) ASSERT_EQ(status_of(connect_raw(), large_head), 200) << at;
    // Each connection's own state is far smaller than the head it read.
    EXPECT_LT(heap_in_use(), before + kClients * std::size_t{40 * 1024});
#endif
}

TEST_F(HttpFrontEndTest, StoppingEndsEveryConnectionAndTheWorkerHeldByAStalledReader) {
    const std::string path = stored_blob(std::size_t{48} << 20, std::byte{3});
    ProjectServerConfig config;
    config.http.workers = 1;
    // Out of reach: only stopping can free the worker or end a connection.
    config.http.head_deadline = std::chrono::hours(1);
    config.http.transfer_deadline = std::chrono::hours(1);
    config.http.idle_keep_alive = std::chrono::hours(1);
    start(config);
    const int stalled = stalled_reader(path);
    ASSERT_GE(stalled, 0);
    // The one worker is held: this request waits in the queue.
    const int queued = connect_raw();
    ASSERT_TRUE(send_text(queued, projects_request()));
    const int in_head = connect_raw();
    ASSERT_TRUE(send_text(in_head, "GET /api/projects HTTP/1.1\r\nHo"));
    const int in_body = connect_raw();
    ASSERT_TRUE(send_text(in_body, "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{"));
    // Many more, in their heads: stopping must not leave any of them open
    // however its closing interleaves with the loop's end.
    std::vector<int> open{stalled, queued, in_head, in_body};
    for (int more = 0; more < 100; ++more) {
        open.push_back(connect_raw());
        ASSERT_TRUE(send_text(open.back(), "GET /api/projects HTTP/1.1\r\nHo"));
    }

    server_->stop();
    for (std::size_t at = 0; at < open.size(); ++at) EXPECT_TRUE(closed_by_server(open[at])) << at;
}

TEST_F(HttpFrontEndTest, AFullQueueIsAnsweredBusyInTheFailureShape) {
    const std::string path = stored_blob(std::size_t{48} << 20, std::byte{4});
    ProjectServerConfig config;
    config.http.workers = 1;
    config.http.queued_requests = 1;
    // Out of reach: the stalled reader holds the one worker until the end.
    config.http.transfer_deadline = std::chrono::hours(1);
    start(config);
    ASSERT_GE(stalled_reader(path), 0);
    // One of these waits in the queue; the other finds it full.
    const int first = connect_raw();
    const int second = connect_raw();
    ASSERT_TRUE(send_text(first, projects_request()));
    ASSERT_TRUE(send_text(second, projects_request()));
    pollfd polled[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    ASSERT_EQ(::poll(polled, 2, 30000), 1);
    const int refused = polled[0].revents != 0 ? first : second;
    const auto reply = read_reply(refused);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->headers.at("retry-after"), "1");
    EXPECT_EQ(json::parse(reply->body)["code"], "server_busy");
    EXPECT_TRUE(closed_by_server(refused));
}

TEST_F(HttpFrontEndTest, ReadersThatStopCanNeverHoldEveryWorker) {
    const std::string path = stored_blob(std::size_t{48} << 20, std::byte{9});
    ProjectServerConfig config;
    config.http.workers = 2;
    // Out of reach: no reader is cut for being slow, only for being one too many.
    config.http.transfer_deadline = std::chrono::hours(1);
    start(config);
    ASSERT_GE(stalled_reader(path), 0);
    // The second reader is one too many: it is cut once its reply fills its
    // bound, which may come before its first bytes went out. Either way its
    // route has run when its status line arrives or its connection ends.
    const int second = connect_raw();
    ASSERT_TRUE(send_text(second, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    char status_line[12];
    (void)::recv(second, status_line, sizeof status_line, MSG_WAITALL);
    const auto fresh = httplib::Client("127.0.0.1", port_).Get("/api/projects");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
}

TEST_F(HttpFrontEndTest, OversizedAndMalformedRequestsAreRefusedInTheFailureShape) {
    ProjectServerConfig config;
    // Out of reach: each case is refused for what it sends, never for being slow.
    config.http.head_deadline = std::chrono::hours(1);
    config.http.transfer_deadline = std::chrono::hours(1);
    start(config);
    std::string many_fields;
    for (int at = 0; at < 101; ++at) many_fields += "X-Field-" + std::to_string(at) + ": 1\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"head over 64 KiB", projects_request("X-Big: " + std::string(70 * 1024, 'a') + "\r\n"), 431,
         "request_header_fields_too_large"},
        {"101 header fields", projects_request(many_fields), 431, "request_header_fields_too_large"},
        {"101 fields counting a chunked body's trailer",
         "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "2\r\n{}\r\n0\r\n" + many_fields + "\r\n",
         431, "request_header_fields_too_large"},
        {"a line without a colon", projects_request("NoColonHere\r\n"), 400, "bad_request"},
        {"a folded line", projects_request("X-A: b\r\n folded\r\n"), 400, "bad_request"},
        {"a request line that does not read", "GET\r\nHost: x\r\n\r\n", 400, "bad_request"},
        // Not left waiting for a CR LF blank line that never comes.
        {"lines ending in a bare line feed", "GET /api/projects HTTP/1.1\nHost: x\n\n", 400, "bad_request"},
        {"a chunked body over the limit",
         "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n" +
             std::string(0x200000, 'a') + "\r\n0\r\n\r\n",
         413, "payload_too_large"},
        // The parser waits for the end of these lines; they must not be
        // buffered without bound while it does.
        {"a chunk line that never ends",
         "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1;x=" +
             std::string(256 * 1024, 'a'),
         400, "bad_request"},
        {"a trailer that never ends",
         "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "2\r\n{}\r\n0\r\nX-Trailer: " +
             std::string(256 * 1024, 'a'),
         400, "bad_request"},
    };
    for (const Case& c : cases) {
        const int fd = connect_raw();
        ASSERT_TRUE(send_text(fd, c.request)) << c.name;
        const auto reply = read_reply(fd);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        EXPECT_EQ(reply->headers.at("content-type"), "application/json") << c.name;
        const json body = json::parse(reply->body);
        EXPECT_EQ(body["accepted"], false) << c.name;
        EXPECT_EQ(body["code"], c.code) << c.name;
        EXPECT_TRUE(closed_by_server(fd)) << c.name;
    }
    // The server keeps serving.
    const auto after = httplib::Client("127.0.0.1", port_).Get("/api/projects");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(HttpFrontEndTest, ADeclaredBodyOverTheLimitIsRefusedBeforeAnyOfItIsSent) {
    start();
    const int fd = connect_raw();
    // Only the head is sent: the reply must come without a byte of the body.
    ASSERT_TRUE(send_text(fd, "POST /api/workspace-comments?p=" + project_id_ +
                                  " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 1000000000\r\n\r\n"));
    const auto reply = read_reply(fd);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(json::parse(reply->body)["code"], "payload_too_large");
    EXPECT_EQ(reply->headers.at("connection"), "close");
}

// Bodies held by all connections together stay under one limit: while one
// client holds its declared body (sent in part), another whose body would
// pass the limit is refused 503 with Retry-After before it sends any; once
// the first is done the second is served. A body larger than the limit
// alone is refused 413. Both in the failure shape.
TEST_F(HttpFrontEndTest, BodiesHeldByAllConnectionsStayUnderOneLimit) {
    ProjectServerConfig config;
    config.http.max_held_body_bytes = 1000;
    // Out of reach: the holding client is slow on purpose.
    config.http.transfer_deadline = std::chrono::hours(1);
    start(config);
    const auto post = [&](std::size_t length) {
        return "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    const std::string body = "{\"note\":\"" + std::string(600 - 11, 'a') + "\"}";
    ASSERT_EQ(body.size(), 600u);
    // The holder asks to continue: the interim answer says its head was
    // read and its body's bytes taken.
    const int holder = connect_raw();
    std::string head = post(body.size());
    head.insert(head.size() - 2, "Expect: 100-continue\r\n");
    ASSERT_TRUE(send_text(holder, head));
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string got(interim.size(), '\0');
    ASSERT_EQ(::recv(holder, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size()));
    ASSERT_EQ(got, interim);
    const int second = connect_raw();
    ASSERT_TRUE(send_text(second, post(body.size())));
    auto reply = read_reply(second);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->headers.at("retry-after"), "1");
    EXPECT_EQ(json::parse(reply->body)["code"], "server_busy");

    ASSERT_TRUE(send_text(holder, body));
    reply = read_reply(holder);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->status, 503);
    EXPECT_NE(reply->status, 413);
    // The held bytes went back with the request: the same body fits again.
    const int third = connect_raw();
    ASSERT_TRUE(send_text(third, post(body.size()) + body));
    reply = read_reply(third);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->status, 503);

    const int large = connect_raw();
    ASSERT_TRUE(send_text(large, post(1001)));
    reply = read_reply(large);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(json::parse(reply->body)["code"], "payload_too_large");
}

// Every file under the package (hidden ones too), with its size.
std::map<std::string, std::uintmax_t> files_with_sizes(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = entry.file_size();
    }
    return files;
}

// Upload bodies go to a file as they arrive: a body far over the limit of
// bodies held in memory is taken whole, one over the upload limit is cut
// (declared: before any byte; chunked: where it passes the limit) and one
// cut short by its client leaves no file, not even a hidden one.
TEST_F(HttpFrontEndTest, UploadBodiesAreStreamedToAFileAndNeverHeld) {
    ProjectServerConfig config;
    config.http.max_held_body_bytes = 1000;
    config.http.max_upload_body_bytes = 1 << 20;
    start(config);
    const std::string upload = "POST /api/project-asset?p=" + project_id_ +
                               "&filename=Stone.png HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n";
    std::string bytes;
    for (int i = 0; bytes.size() < 700'000; ++i) bytes += std::to_string(i) + '\0';
    const int fd = connect_raw();
    ASSERT_TRUE(send_text(fd, upload + "Content-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes));
    const auto stored = read_reply(fd);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 200) << stored->body;
    EXPECT_EQ(json::parse(stored->body)["accepted"], true) << stored->body;
    EXPECT_EQ(read(package_ / "Assets/Images/Stone.png"), bytes);
    // Replaced in place from a streamed body too.
    const std::string replace = "POST /api/project-asset/replace?p=" + project_id_ +
                                "&path=Assets/Images/Stone.png HTTP/1.1\r\nHost: x\r\n";
    ASSERT_EQ(status_of(fd, replace + "Content-Length: 5\r\n\r\nfresh"), 200);
    EXPECT_EQ(read(package_ / "Assets/Images/Stone.png"), "fresh");
    const auto before = files_with_sizes(package_);

    struct Cut {
        const char* name;
        std::string request;
        bool body_sent_whole;  // false: the client stops sending and closes
        int status;            // 0: none, the connection just ends
    };
    const std::string chunk = std::string(64 * 1024, 'c');
    std::string chunked = upload + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 20; ++i) chunked += "10000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    for (const Cut& cut : std::vector<Cut>{
             {"declared over the limit", upload + "Content-Length: 1048577\r\n\r\n", true, 413},
             {"chunked past the limit", chunked, true, 413},
             {"cut short", upload + "Content-Length: 900000\r\n\r\n" + std::string(300'000, 'x'), false, 0},
         }) {
        SCOPED_TRACE(cut.name);
        const int client = connect_raw();
        if (cut.status != 0) {
            // The reply may come while the rest is still being sent.
            send_text(client, cut.request);
            const auto reply = read_reply(client);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, cut.status);
            EXPECT_EQ(json::parse(reply->body)["code"], "payload_too_large");
        } else {
            ASSERT_TRUE(send_text(client, cut.request));
            ::shutdown(client, SHUT_WR);
        }
        EXPECT_TRUE(closed_by_server(client));
        EXPECT_EQ(files_with_sizes(package_), before);
    }
}

// An upload of a type the project takes none of is answered from its head:
// the client sends the head of a 1 GiB body and no byte of it, and gets the
// route's own refusal; nothing is stored, and the rest it might send is
// dropped until the connection closes.
TEST_F(HttpFrontEndTest, AnUnsupportedUploadIsRefusedFromItsHead) {
    start();
    const auto before = files_with_sizes(package_);
    const int fd = connect_raw();
    ASSERT_TRUE(send_text(fd, "POST /api/project-asset?p=" + project_id_ +
                                  "&filename=notes.exe HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n"));
    const auto reply = read_reply(fd);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    const json body = json::parse(reply->body);
    EXPECT_EQ(body["accepted"], false) << reply->body;
    EXPECT_EQ(body["message"],
              "Drop a supported USD, model, image, font, audio, script, or animation file into the project");
    EXPECT_EQ(reply->headers.at("connection"), "close");
    EXPECT_TRUE(send_text(fd, std::string(64 * 1024, 'x')));
    EXPECT_TRUE(closed_by_server(fd));
    EXPECT_EQ(files_with_sizes(package_), before);
}

TEST_F(HttpFrontEndTest, RangeReachesOnlyTheByteRoutes) {
    start();
    auto http = httplib::Client("127.0.0.1", port_);
    const auto whole = http.Get("/api/projects");
    ASSERT_TRUE(whole);
    const auto ranged = http.Get("/api/projects", httplib::Headers{{"Range", "bytes=0-10"}});
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 200);
    EXPECT_EQ(ranged->body, whole->body);
    EXPECT_FALSE(ranged->has_header("Content-Range"));
    // Not even an unreadable range is looked at, and a failure keeps its whole body.
    for (const char* range : {"bytes=0-1", "bytes=a-b"}) {
        const auto missing = http.Get("/api/nothing-here", httplib::Headers{{"Range", range}});
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404) << range;
        EXPECT_EQ(json::parse(missing->body)["code"], "not_found") << range;
    }
    // On a byte route Range applies to the file body only (200 or 206),
    // never to a failure: a blob that is not there keeps its whole JSON.
    const std::string blob = stored_blob(1000, std::byte{3});
    const auto part = http.Get(blob, httplib::Headers{{"Range", "bytes=10-19"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, std::string(10, '\3'));
    const std::string absent = "/api/content/sha256/" + std::string(64, 'a') + "?p=" + project_id_;
    for (const char* range : {"bytes=0-1", "bytes=5-"}) {
        const auto missing = http.Get(absent, httplib::Headers{{"Range", range}});
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404) << range;
        EXPECT_FALSE(missing->has_header("Content-Range")) << range;
        EXPECT_EQ(json::parse(missing->body)["code"], "not_found") << range << ": " << missing->body;
    }
    const auto malformed = http.Get("/api/content/sha256/zz?p=" + project_id_, httplib::Headers{{"Range", "bytes=0-1"}});
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 400);
    EXPECT_FALSE(malformed->has_header("Content-Range"));
    EXPECT_EQ(json::parse(malformed->body)["code"], "bad_request") << malformed->body;
}

TEST_F(HttpFrontEndTest, TheBearerHeaderIsComparedAsSent) {
    ProjectServerConfig config;
    config.token = "t0ken";
    start(config);
    const struct {
        const char* field;
        int status;
    } cases[] = {
        {"Authorization: Bearer t0ken\r\n", 200},
        {"Authorization: Bearer t0ken \r\n", 401},
        {"Authorization: Bearer t0ken\t\r\n", 401},
        {"Authorization:    Bearer t0ken\r\n", 200},  // blanks after the colon are not part of the value
        {"Authorization: Bearer  t0ken\r\n", 401},
        {"", 401},
    };
    for (const auto& c : cases) {
        const int fd = connect_raw();
        ASSERT_TRUE(send_text(fd, projects_request(c.field)));
        const auto reply = read_reply(fd);
        ASSERT_TRUE(reply) << c.field;
        EXPECT_EQ(reply->status, c.status) << c.field;
        if (c.status == 401) {
            EXPECT_EQ(json::parse(reply->body)["code"], "login_required") << c.field;
        }
    }
}

TEST_F(HttpFrontEndTest, TheEleventhSignInAttemptWithinTheWindowIsRefused) {
    ProjectServerConfig config;
    config.token = "t0ken";
    // A frozen clock: every attempt falls in one window however slow the machine.
    const auto frozen = std::chrono::steady_clock::now();
    config.http.sign_in.clock = [frozen] { return frozen; };
    start(config);
    auto http = httplib::Client("127.0.0.1", port_);
    const std::string form = "callback=http%3A%2F%2F127.0.0.1%3A4567%2F&state=abc&token=";
    for (int attempt = 0; attempt < 10; ++attempt) {
        const auto reply = http.Post("/auth/native/start", form + "guess" + std::to_string(attempt),
                                     "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply) << attempt;
        EXPECT_EQ(reply->status, 403) << attempt;
    }
    // Even the right token waits now.
    const auto refused = http.Post("/auth/native/start", form + "t0ken", "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    EXPECT_EQ(json::parse(refused->body)["code"], "too_many_requests");
    // Only sign-in attempts are counted.
    const auto page = http.Get("/auth/native/start?callback=http%3A%2F%2F127.0.0.1%3A4567%2F&state=abc");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(HttpFrontEndTest, AnIdleKeepAliveConnectionIsClosed) {
    ProjectServerConfig config;
    config.http.idle_keep_alive = std::chrono::milliseconds(50);
    start(config);
    const int fd = connect_raw();
    // Two requests at once on the one connection, then silence.
    ASSERT_TRUE(send_text(fd, projects_request() + projects_request()));
    for (int request = 0; request < 2; ++request) {
        const auto reply = read_reply(fd);
        ASSERT_TRUE(reply) << request;
        EXPECT_EQ(reply->status, 200) << request;
    }
    EXPECT_TRUE(closed_by_server(fd));
}

TEST_F(HttpFrontEndTest, BeyondTheConnectionCapTheOldestIdleConnectionIsClosedFirst) {
    ProjectServerConfig config;
    config.http.max_connections = 2;
    start(config);
    const int oldest = connect_raw();
    const int younger = connect_raw();
    for (const int fd : {oldest, younger}) ASSERT_EQ(status_of(fd, projects_request()), 200);
    EXPECT_EQ(status_of(connect_raw(), projects_request()), 200);
    EXPECT_TRUE(closed_by_server(oldest));
    EXPECT_EQ(status_of(younger, projects_request()), 200);
}

TEST_F(HttpFrontEndTest, BeyondTheConnectionCapARefusedConnectionIsClosedBeforeAnIdleOne) {
    ProjectServerConfig config;
    config.http.max_connections = 2;
    // Out of reach: the refused client's connection would drain for ever.
    config.http.transfer_deadline = std::chrono::hours(1);
    start(config);
    const int refused = connect_raw();
    ASSERT_EQ(status_of(refused, projects_request("NoColonHere\r\n")), 400);
    const int idle = connect_raw();
    ASSERT_EQ(status_of(idle, projects_request()), 200);
    EXPECT_EQ(status_of(connect_raw(), projects_request()), 200);
    // The idle client was not the one made room for.
    EXPECT_EQ(status_of(idle, projects_request()), 200);
}

}  // namespace
}  // namespace tovel::server
