// A 64 MiB 2xx stage reply: the request layer reading it from a loopback
// server (connect, request, every byte received against the reply cap, the
// reply handed over) beside decoding the same body into a stage envelope.
// Both run in one binary, side by side; the goal is a read of at most 0.05
// times the decoding. The streamed decoder the refresh uses runs beside the
// whole-document one.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/stage_records.hpp"
#include "apps/usd_editor/records/stage_reply_decoder.hpp"

namespace tovel::editor {
namespace {

// Builds one large JSON stage envelope, serves it from a thread over loopback HTTP, and times
// fetching it and decoding it by two routes. The benchmarks share the text held by replyBody, so
// read and decode figures refer to the same bytes. The request benchmark runs a Qt event loop on
// its own thread while LoopbackServer writes from another; the decoders work from the string in
// memory with no socket involved. Building the body and starting the server happen before the
// timed loops.
constexpr std::size_t kReplyBytes = 64ull * 1024 * 1024;

// A stage envelope of at least 64 MiB: prims with a component and two
// attributes each, as the inspector prints them.
std::string stageReplyBody() {
    std::string body = R"({"revision":7,"stage":{"sceneUri":"Scenes/Main.usda","layers":[{"identifier":"root.usda",)"
                       R"("name":"root","path":"/p/root.usda","depth":0,"root":true,"muted":false,"writable":true}],)"
                       R"("rootPrims":[],"prims":[)";
    // The loop stops at the first prim that reaches the limit, so the body overshoots by less than
    // one prim; the extra 4096 bytes hold that and the closing text without a reallocation.
    body.reserve(kReplyBytes + 4096);
    // The size is tested before each prim, so the list always ends on a whole one. The first turn
    // writes /World/Prim0 with entityId 1 and no leading comma.
    for (std::size_t at = 0; body.size() < kReplyBytes; ++at) {
        if (at > 0) body += ',';
        const std::string path = "/World/Prim" + std::to_string(at);
        body += R"({"path":")" + path + R"(","name":"Prim)" + std::to_string(at) +
                R"(","typeName":"Xform","parent":"/World","active":true,"badges":["entity"],"entityPath":")" + path +
                R"(","entityId":)" + std::to_string(at + 1) +
                R"(,"components":[{"type":"Mover","enabled":true,"properties":[{"name":"speed","kind":"float",)"
                R"("value":"2.5"}]}],"attributes":[{"name":"xformOp:translate","type":"double3","value":"1, 2, 3"},)"
                R"({"name":"visibility","type":"token","value":"inherited"}]})";
    }
    body += R"(],"catalog":[],"assets":[]}})";
    return body;
}

// Built on the first call and kept for the process, so whichever benchmark runs first pays for it,
// ahead of its timed loop.
const std::string& replyBody() {
    static const std::string body = stageReplyBody();
    return body;
}

// Answers every connection with the whole reply, then closes it.
class LoopbackServer {
public:
    LoopbackServer() {
        // The port in the zeroed address stays 0, which lets the system pick a free one;
        // getsockname then reads back the number that url() needs.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 4);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        reply_ = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nETag: \"bench\"\r\nContent-Length: " +
                 std::to_string(replyBody().size()) + "\r\nConnection: close\r\n\r\n" + replyBody();
        // Started last, when the listener and the reply are complete: serve reads reply_ without a
        // lock, which holds because nothing writes it afterwards.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // The flag is set before the shutdown that wakes a blocked accept, so serve leaves by
        // either check. The join must come before the members go: destroying a joinable thread
        // ends the process.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/stage"; }

private:
    void serve() {
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            std::string head;
            char buffer[4096];
            // The blank line ending the request can be split across two reads, so the search runs
            // over everything gathered so far. The request itself is not looked at.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            // One send may take only part of 64 MiB, so each continues where the last stopped.
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that would
            // end the process.
            for (std::size_t sent = 0; sent < reply_.size();) {
                const ssize_t wrote = ::send(connection, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                sent += static_cast<std::size_t>(wrote);
            }
            ::close(connection);
        }
    }

    int listener_ = -1;
    unsigned short port_ = 0;
    std::string reply_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// QCoreApplication keeps references to argc and argv, so they are static like the application
// itself.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "tovel_editor_stage_reply_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_RequestLayerReads64MiBStageReply(benchmark::State& state) {
    application();
    static LoopbackServer server;
    HttpGetter http;
    const std::string url = server.url();
    for (auto _ : state) {
        QEventLoop loop;
        HttpGetResult result;
        http.get(url, std::nullopt, [&](HttpGetResult reply) {
            result = std::move(reply);
            loop.quit();
        });
        // Blocks until the callback quits the loop, which also keeps result and loop alive while
        // the callback refers to them.
        loop.exec();
        // A short or failed reply would otherwise count as a fast read.
        if (result.status != 200 || result.body.size() != replyBody().size()) {
            state.SkipWithError("the reply did not arrive whole");
            break;
        }
        benchmark::DoNotOptimize(result.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * replyBody().size()));
}
// Wall time, because much of a read is spent waiting on the socket and the server's thread, which
// this thread's CPU time would miss.
BENCHMARK(BM_RequestLayerReads64MiBStageReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode64MiBStageReply(benchmark::State& state) {
    const std::string& body = replyBody();
    for (auto _ : state) {
        // The envelope is freed at the end of each turn, so the time covers destroying the records
        // as well as making them.
        RemoteStageResponse envelope = decode_record<RemoteStageResponse>(body);
        benchmark::DoNotOptimize(envelope.stage.prims.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Decode64MiBStageReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamDecode64MiBStageReply(benchmark::State& state) {
    const std::string& body = replyBody();
    for (auto _ : state) {
        RemoteStageResponse envelope = decode_remote_stage(body);
        benchmark::DoNotOptimize(envelope.stage.prims.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_StreamDecode64MiBStageReply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovel::editor
