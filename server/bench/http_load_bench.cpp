// HTTP load on the project server, printed side by side in one run:
//   (a) 200 keep-alive connections asking GET /api/projects one request after
//       another for the run's duration: requests per second, p50, p99, max,
//       errors (goal: p99 at most 50 ms and no error);
//   (b) the same beside 500 slow connections, each trickling one byte of a
//       request head per second (reopened when the server closes one at its
//       head deadline): the same figures for the fresh clients (goal: p99 at
//       most twice that of (a)).
// The server runs in process with its default limits, on 127.0.0.1.
//
// usage: tovel_project_server_http_bench [--seconds <n>] (default 30 per part)

#include "server/project_server.hpp"
#include "server/tests/server_test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each client is a thread with one connection and one request in flight, so this is also the
// number of requests the server can have pending from the fast side.
constexpr int kClients = 200;
constexpr int kSlowConnections = 500;

// Result of one part of the run. A request whose reply fails is still timed, so it counts in
// requests and in the percentiles as well as in errors; a failed connect adds to errors alone.
struct LoadFigures {
    double requests_per_second = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    double max_ms = 0;
    std::uint64_t requests = 0;
    std::uint64_t errors = 0;
};

// Returns a connected socket that the caller must close, or -1. Both the fast and the slow clients
// get their sockets here.
int connect_to(int port) {
    const int fd = testing::connect_loopback(port);
    if (fd < 0) return -1;
    // Without TCP_NODELAY the kernel may hold small writes back to join them, which would distort
    // the latencies and the one-byte sends of the slow clients.
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A recv that gets nothing for 30 s fails instead of blocking for good, so a client thread
    // with a silent server still reaches its end and can be joined.
    const timeval guard{30, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    return fd;
}

bool send_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole benchmark. A send may take only part of the text, hence the
        // loop.
        const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads one reply with a Content-Length body; true for a 200. `buffered`
// keeps what arrived past it.
bool read_ok_reply(int fd, std::string& buffered) {
    char chunk[16 * 1024];
    std::size_t head_end = std::string::npos;
    // The search comes before the first recv because bytes kept from the previous reply may
    // already hold a whole head.
    while ((head_end = buffered.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0) return false;
        buffered.append(chunk, static_cast<std::size_t>(count));
    }
    const bool ok = buffered.starts_with("HTTP/1.1 200 ");
    std::size_t length = 0;
    for (const std::string_view name : {"Content-Length: ", "content-length: "}) {
        const auto at = buffered.find(name);
        // A match past head_end lies in the body and is ignored. With neither spelling in the head
        // the length stays 0 and the reply is taken to end with its head.
        if (at != std::string::npos && at < head_end) length = std::strtoul(buffered.c_str() + at + name.size(), nullptr, 10);
    }
    // head_end is the index of the blank line's first byte, so 4 skips it. A head_end of 120 and a
    // length of 45 make 169 bytes to consume.
    const std::size_t total = head_end + 4 + length;
    while (buffered.size() < total) {
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0) return false;
        buffered.append(chunk, static_cast<std::size_t>(count));
    }
    // Exactly one reply is removed, even when it is not a 200, so the next call starts at the head
    // of the next one.
    buffered.erase(0, total);
    return ok;
}

// Runs kClients threads until a common end time and merges their timings. The end is checked only
// between requests, so the last reply of a client may arrive a little after it.
LoadFigures drive_keep_alive_clients(int port, std::chrono::seconds duration) {
    const std::string request = "GET /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::mutex mutex;
    std::vector<double> latencies_ms;
    std::atomic<std::uint64_t> errors{0};
    const auto end = Clock::now() + duration;
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back([&] {
            std::vector<double> mine;
            // Room for 65,536 timings up front keeps reallocation out of most of the loop. Each
            // thread fills its own vector and takes the mutex once, at the end, so the clients do
            // not wait for each other while measuring.
            mine.reserve(1 << 16);
            int fd = connect_to(port);
            std::string buffered;
            while (Clock::now() < end) {
                if (fd < 0) {
                    ++errors;
                    fd = connect_to(port);
                    // Bytes left over from the old connection would otherwise be read as the start
                    // of the first reply on the new one.
                    buffered.clear();
                    continue;
                }
                const auto sent_at = Clock::now();
                const bool ok = send_all(fd, request) && read_ok_reply(fd, buffered);
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent_at).count());
                if (!ok) {
                    ++errors;
                    ::close(fd);
                    // Marks the connection as gone; the next pass reconnects, and counts one more
                    // error as it does.
                    fd = -1;
                }
            }
            if (fd >= 0) ::close(fd);
            std::lock_guard lock(mutex);
            latencies_ms.insert(latencies_ms.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& client : clients) client.join();

    LoadFigures figures;
    figures.errors = errors;
    figures.requests = latencies_ms.size();
    if (latencies_ms.empty()) return figures;
    std::sort(latencies_ms.begin(), latencies_ms.end());
    // Picks from the sorted timings by index: with 200 of them, 0.50 gives index 100 and 0.99
    // gives index 198. The min keeps a quantile of 1.0 inside the vector.
    const auto at = [&](double quantile) {
        return latencies_ms[std::min(latencies_ms.size() - 1, static_cast<std::size_t>(quantile * latencies_ms.size()))];
    };
    figures.requests_per_second = static_cast<double>(latencies_ms.size()) / static_cast<double>(duration.count());
    figures.p50_ms = at(0.50);
    figures.p99_ms = at(0.99);
    figures.max_ms = latencies_ms.back();
    return figures;
}

// Holds `count` connections that each send one byte of an endless request
// head per second, reopening any the server closes, until `stop`.
class SlowClients {
public:
    SlowClients(int port, int count) : port_(port), fds_(static_cast<std::size_t>(count), -1) {}

    // Makes one connection attempt per slot before the thread starts, so the slow load is already
    // in place when the measured clients begin. From then until stop() has joined, only the thread
    // touches fds_.
    void start() {
        for (int& fd : fds_) fd = connect_to(port_);
        thread_ = std::thread([this] { run(); });
    }
    // Must follow start(), as joining a thread that was never started throws. The join comes
    // before the closes so that run() cannot use a descriptor that is already closed.
    void stop() {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    [[nodiscard]] std::uint64_t reopened() const { return reopened_; }
    [[nodiscard]] int open_now() const { return open_; }

private:
    void run() {
        // The head is 36 bytes long, so it takes 36 rounds to send; after that the header value
        // grows by one 'a' per round. No blank line is ever sent, so the request never becomes
        // complete.
        const std::string head = "GET /api/projects HTTP/1.1\r\nX-Slow: ";
        std::vector<std::size_t> sent(fds_.size(), 0);
        auto next = Clock::now();
        while (!stop_) {
            int open = 0;
            for (std::size_t at = 0; at < fds_.size(); ++at) {
                int& fd = fds_[at];
                // A reply (408) or an end means the server let go of it.
                pollfd polled{fd, POLLIN, 0};
                // A poll with timeout 0 only looks and does not wait. The test for fd < 0 is
                // needed because poll ignores negative descriptors and would report nothing for
                // them.
                const bool ended = fd < 0 || ::poll(&polled, 1, 0) != 0;
                if (ended) {
                    if (fd >= 0) {
                        ::close(fd);
                        // Only a connection that had been open counts. A slot whose last connect
                        // failed is tried again every round without adding here.
                        ++reopened_;
                    }
                    fd = connect_to(port_);
                    // A new connection starts again at the first byte of the head.
                    sent[at] = 0;
                    if (fd < 0) continue;
                }
                const char byte = sent[at] < head.size() ? head[sent[at]] : 'a';
                if (::send(fd, &byte, 1, MSG_NOSIGNAL) == 1) ++sent[at];
                ++open;
            }
            open_ = open;
            // The next round is set from the previous due time, not from now, so the time a round
            // takes does not add up. The wait sleeps in 20 ms steps so that stop() is noticed
            // soon.
            next += std::chrono::seconds(1);
            while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    int port_;
    std::vector<int> fds_;
    std::thread thread_;
    // These three are atomic because the main thread sets or reads them while run() is working.
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> reopened_{0};
    std::atomic<int> open_{0};
};

// The format must take one double; the counts are cast to double by the caller so that every row
// can use this.
void print_row(const char* name, double a, double b, const char* format) {
    std::printf("%-28s", name);
    std::printf(format, a);
    std::printf(format, b);
    std::printf("\n");
}

int run(int argc, char** argv) {
    long seconds = 30;
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (argument == "--seconds" && at + 1 < argc) {
            // Text that is not a number parses as 0 and is turned down by the check for a positive
            // value below.
            seconds = std::strtol(argv[++at], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds <n>]\n", argv[0]);
            return 2;
        }
    }
    if (seconds <= 0) {
        std::fprintf(stderr, "--seconds must be positive\n");
        return 2;
    }
    const auto duration = std::chrono::seconds(seconds);

    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char folder_template[] = "/tmp/tovel-http-bench-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr) {
        std::fprintf(stderr, "could not make a temporary folder\n");
        return 1;
    }
    const fs::path folder = folder_template;
    const fs::path package = folder / "Bench.tovelproject";
    (void)testing::make_project(package, "Bench");

    LoadFigures alone;
    LoadFigures beside_slow;
    std::uint64_t reopened = 0;
    int slow_open = 0;
    {
        ProjectServerConfig config;
        config.packages = {package};
        ProjectServer server(std::move(config));
        server.start();
        const int port = std::stoi(server.address().substr(server.address().rfind(':') + 1));

        std::fprintf(stderr, "(a) %d keep-alive clients for %ld s\n", kClients, seconds);
        alone = drive_keep_alive_clients(port, duration);

        std::fprintf(stderr, "(b) the same beside %d slow connections\n", kSlowConnections);
        SlowClients slow(port, kSlowConnections);
        slow.start();
        beside_slow = drive_keep_alive_clients(port, duration);
        // Read while the slow clients still run, so it is the count of their last finished round
        // under load.
        slow_open = slow.open_now();
        slow.stop();
        reopened = slow.reopened();
        server.stop();
    }
    fs::remove_all(folder);

    std::printf("HTTP load, GET /api/projects, %ld s per part\n", seconds);
    std::printf("%-28s%18s%18s\n", "", "(a) 200 clients", "(b) + 500 slow");
    print_row("requests per second", alone.requests_per_second, beside_slow.requests_per_second, "%18.0f");
    print_row("p50 ms", alone.p50_ms, beside_slow.p50_ms, "%18.2f");
    print_row("p99 ms", alone.p99_ms, beside_slow.p99_ms, "%18.2f");
    print_row("max ms", alone.max_ms, beside_slow.max_ms, "%18.2f");
    print_row("requests", static_cast<double>(alone.requests), static_cast<double>(beside_slow.requests), "%18.0f");
    print_row("errors", static_cast<double>(alone.errors), static_cast<double>(beside_slow.errors), "%18.0f");
    std::printf("slow connections open at the end: %d; reopened after the server closed them: %llu\n", slow_open,
                static_cast<unsigned long long>(reopened));
    // The goals are only printed; the exit code is 0 whether or not they are met. For (b), a p99
    // of 12 ms alone allows up to 24 ms beside the slow connections.
    const bool a_met = alone.p99_ms <= 50.0 && alone.errors == 0;
    const bool b_met = beside_slow.p99_ms <= 2.0 * alone.p99_ms && beside_slow.errors == 0;
    std::printf("goal (a) p99 <= 50 ms and no error: %s\n", a_met ? "met" : "NOT met");
    std::printf("goal (b) p99 <= 2 x (a) and no error: %s\n", b_met ? "met" : "NOT met");
    return 0;
}

}  // namespace
}  // namespace tovel::server

int main(int argc, char** argv) { return tovel::server::run(argc, argv); }
