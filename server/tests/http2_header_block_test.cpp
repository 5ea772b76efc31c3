// The gRPC side against a raw HTTP/2 peer on 127.0.0.1 that sends one
// header block without end: a HEADERS frame and CONTINUATION frames after
// it, carrying a single header value far larger than any real call has.
// The server must end the connection with the protocol's error once the
// block passes its bound, and hold no more memory than that bound meanwhile.

#include "server/http2_header_guard.hpp"
#include "server/project_server.hpp"
#include "server/tests/served_project_test.hpp"
#include "server/tests/server_test_support.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <optional>
#include <string>

namespace tovel::server {
namespace {

constexpr std::uint8_t kHeaders = 0x1;
constexpr std::uint8_t kSettings = 0x4;
constexpr std::uint8_t kGoAway = 0x7;
constexpr std::uint8_t kContinuation = 0x9;
constexpr std::uint32_t kProtocolError = 0x1;

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream, const std::string& payload) {
    std::string out;
    const auto length = static_cast<std::uint32_t>(payload.size());
    out += static_cast<char>((length >> 16) & 0xff);
    out += static_cast<char>((length >> 8) & 0xff);
    out += static_cast<char>(length & 0xff);
    out += static_cast<char>(type);
    out += static_cast<char>(flags);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((stream >> shift) & 0xff);
    return out + payload;
}

// An HPACK integer with an `prefix`-bit prefix, its first byte or'ed with `first`.
std::string hpack_integer(std::uint64_t value, int prefix, std::uint8_t first) {
    const std::uint64_t limit = (std::uint64_t{1} << prefix) - 1;
    std::string out;
    if (value < limit) return std::string(1, static_cast<char>(first | value));
    out += static_cast<char>(first | limit);
    value -= limit;
    while (value >= 128) {
        out += static_cast<char>((value % 128) + 128);
        value /= 128;
    }
    return out + static_cast<char>(value);
}

[[maybe_unused]] std::size_t resident_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

bool send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// The error code of the first GOAWAY the peer sends, read frame by frame
// until it comes or the connection ends.
std::optional<std::uint32_t> goaway_code(int fd) {
    std::string bytes;
    char buffer[16384];
    std::size_t at = 0;
    for (;;) {
        while (bytes.size() >= at + 9) {
            const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
            const std::size_t length = (std::size_t{byte(0)} << 16) | (std::size_t{byte(1)} << 8) | byte(2);
            if (bytes.size() < at + 9 + length) break;
            if (byte(3) == kGoAway && length >= 8) {
                std::uint32_t code = 0;
                for (int i = 0; i < 4; ++i) code = (code << 8) | byte(9 + 4 + i);
                return code;
            }
            at += 9 + length;
        }
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

class Http2HeaderBlockTest : public testing::InProcessServerTest {};

TEST_F(Http2HeaderBlockTest, AnEndlessHeaderBlockEndsTheConnectionWithTheProtocolsError) {
    start();
    const int fd = testing::connect_loopback(port_);
    ASSERT_GE(fd, 0);
    // Failure guard only: a server that never answers fails the test.
    const timeval guard{30, 0};
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard), 0);
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard), 0);
#if !defined(__SANITIZE_ADDRESS__)
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = resident_bytes("VmRSS");
#endif
    constexpr std::uint64_t kValueBytes = std::uint64_t{400} << 20;
    std::string block = hpack_integer(0, 4, 0x00);  // a literal field with a new name
    block += hpack_integer(7, 7, 0x00) + "x-flood";
    block += hpack_integer(kValueBytes, 7, 0x00);
    ASSERT_TRUE(send_all(fd, std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + frame(kSettings, 0, 0, "") +
                                 frame(kHeaders, 0, 1, block)));
    // CONTINUATION frames of the value until the server stops taking them.
    const std::string piece = frame(kContinuation, 0, 1, std::string(16384, 'a'));
    std::string burst;
    for (int i = 0; i < 64; ++i) burst += piece;
    std::uint64_t sent = 0;
    while (sent < kValueBytes && send_all(fd, burst)) sent += 64 * 16384;
    EXPECT_LT(sent, kValueBytes) << "the server took the whole block";
    EXPECT_EQ(goaway_code(fd), std::optional<std::uint32_t>(kProtocolError));
    char byte = 0;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0) << "the connection stayed open";
    ::close(fd);
#if !defined(__SANITIZE_ADDRESS__)
    const std::size_t peak = resident_bytes("VmHWM");
    EXPECT_LT(peak, before + (std::size_t{32} << 20))
        << "peak " << (peak >> 20) << " MiB, from " << (before >> 20) << " MiB; " << (sent >> 20) << " MiB sent";
#endif
}

// Everything one side sent before ending reaches the other, though the
// receiver takes none of it until that end has come: the relay then still
// holds most of it, and must pass the end on only after those bytes.
struct RelayEndCase {
    const char* name;
    bool from_server;
};

class Http2RelayEndTest : public ::testing::TestWithParam<RelayEndCase> {};

TEST_P(Http2RelayEndTest, BytesSentBeforeAnEndAllArrive) {
    int served = -1;
    Http2HeaderGuard guard([&](int fd) { served = fd; });
    guard.start();
    int peer[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, peer), 0);
    // A small socket buffer toward the peer keeps the bytes in the relay.
    const int small = 4096;
    ASSERT_EQ(::setsockopt(peer[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    guard.adopt(peer[0]);
    ASSERT_GE(served, 0);
    ::fcntl(served, F_SETFL, ::fcntl(served, F_GETFL) & ~O_NONBLOCK);
    const bool from_server = GetParam().from_server;
    const int sender = from_server ? served : peer[1];
    const int receiver = from_server ? peer[1] : served;

    // More than the relay holds in one direction, as whole DATA frames after
    // the preface when the peer sends.
    std::string bytes = from_server ? std::string() : std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
    while (bytes.size() < kRelayBufferBytes + (64 << 10)) bytes += frame(0x0, 0, 1, std::string(16384, 'd'));
    auto sent = std::async(std::launch::async, [&] {
        const bool all = send_all(sender, bytes);
        ::shutdown(sender, SHUT_WR);
        return all;
    });
    // Failure guard only: were the buffers too small for the whole, reading
    // starts anyway and the test still judges what arrives.
    (void)sent.wait_for(std::chrono::seconds(30));
    const timeval guard_time{30, 0};
    ASSERT_EQ(::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &guard_time, sizeof guard_time), 0);
    std::string received;
    char buffer[16384];
    for (ssize_t count = 0; (count = ::recv(receiver, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<std::size_t>(count));
    EXPECT_TRUE(sent.get());
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "the bytes arrived changed";
    ::close(peer[1]);
    guard.stop();
    ::close(served);
}

INSTANTIATE_TEST_SUITE_P(BothDirections, Http2RelayEndTest,
                         ::testing::Values(RelayEndCase{"ServerCloses", true}, RelayEndCase{"PeerHalfCloses", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovel::server
