/*
 * Runs a small HTTP server on the loopback address for tests. An acceptor thread waits on the
 * listening socket and on a wake pipe, and gives each connection a thread of its own. That thread
 * reads one request, records it, picks the scripted answer for the path, runs the path's hook and
 * then replies. One mutex guards the scripts, hooks, records and thread list, so tests may script
 * and inspect while requests are being served. Script a path before the request is made, or it
 * gets a 404.
 */
#include "apps/player/native/tests/scripted_http_server.hpp"

#include "libs/base/url_text.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tovel::runtime::testing {
namespace {

// The character goes through unsigned char because std::tolower is undefined for negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
// gone away into an error return; otherwise SIGPIPE could end the whole test process.
bool send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Other codes, such as 401 or 500, get the filler "Status"; clients go by the number.
const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
    }
}

}  // namespace

// A deliberately plain server: one request per connection, answered exactly
// as scripted (no range handling, compression or keep-alive of its own).
struct ScriptedHttpServer::Impl {
    int listener = -1;
    // The destructor writes to end 1, and the acceptor polls end 0 to learn that it must stop.
    int wake[2] = {-1, -1};
    std::thread acceptor;
    // Threads that have finished stay here too, until the destructor joins them.
    std::vector<std::thread> connections;
    mutable std::mutex mutex;
    std::map<std::string, std::vector<ScriptedAnswer>> answers;
    // Number of answers handed out per path since its last script() call.
    std::map<std::string, std::size_t> served;
    std::map<std::string, std::function<void()>> hooks;
    // Only grows: scripting a path again does not clear its earlier requests.
    std::map<std::string, std::vector<RecordedRequest>> recorded;

    void serve(int fd) {
        std::string head;
        char buffer[4096];
        // Searches all the text read so far, because the blank line that ends the headers may be
        // split between two reads.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // The last read may already hold the start of the body, so that part must be saved before
        // head is cut.
        std::string body = head.substr(head.find("\r\n\r\n") + 4);
        head.resize(head.find("\r\n\r\n"));
        RecordedRequest record;
        std::size_t line_end = head.find("\r\n");
        const std::string request_line = head.substr(0, line_end);
        const auto first_space = request_line.find(' ');
        record.method = request_line.substr(0, first_space);
        const auto second_space = request_line.find(' ', first_space + 1);
        // For "GET /api/x?p=1 HTTP/1.1" the spaces are at 3 and 14, so the target is the 10
        // characters from 4 on, and the path recorded is /api/x.
        const std::string target = request_line.substr(first_space + 1, second_space - first_space - 1);
        record.path = target.substr(0, target.find('?'));
        if (const auto question = target.find('?'); question != std::string::npos) {
            std::string_view query = std::string_view(target).substr(question + 1);
            while (!query.empty()) {
                const auto amp = query.find('&');
                const auto item = query.substr(0, amp);
                const auto equals = item.find('=');
                // An item without '=' is recorded with an empty value, and a repeated key keeps
                // its last value.
                record.query[tovel::url_decode(item.substr(0, equals))] =
                    equals == std::string_view::npos ? std::string() : tovel::url_decode(item.substr(equals + 1));
                if (amp == std::string_view::npos) break;
                query.remove_prefix(amp + 1);
            }
        }
        // line_end points at the line break before the header being read, hence the + 2. The cut
        // head has no closing break, so the last header runs to the end of the text and ends the
        // loop.
        while (line_end != std::string::npos) {
            const auto next = head.find("\r\n", line_end + 2);
            const std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos
                                                                                          : next - line_end - 2);
            if (const auto colon = line.find(':'); colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                // Names are lowered, so tests look them up as "content-type" whatever case the
                // client used.
                record.headers[lower(line.substr(0, colon))] = value;
            }
            line_end = next;
        }
        // A body is recorded only when its length is announced. Bytes beyond that length are
        // dropped, and a client that closes early leaves a short body.
        if (const auto length = record.headers.find("content-length"); length != record.headers.end()) {
            const std::size_t wanted = std::stoul(length->second);
            while (body.size() < wanted) {
                const auto n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                body.append(buffer, static_cast<std::size_t>(n));
            }
            record.body = body.substr(0, wanted);
        }

        std::function<void()> hook;
        ScriptedAnswer answer{404, "text/plain", ""};
        {
            std::lock_guard lock(mutex);
            // Recorded before the reply is sent, so a test that has its answer already finds the
            // request in the list.
            recorded[record.path].push_back(record);
            if (auto found = hooks.find(record.path); found != hooks.end()) hook = found->second;
            if (auto found = answers.find(record.path); found != answers.end() && !found->second.empty()) {
                auto& index = served[record.path];
                // The last answer repeats once the list is used up: with two answers, four
                // requests get numbers 0, 1, 1, 1.
                answer = found->second[std::min(index, found->second.size() - 1)];
                ++index;
            }
        }
        // Runs outside the lock, so a hook can call script() or requests(), which take the same
        // mutex, and a hook that blocks does not hold up other connections.
        if (hook) hook();
        // The length comes from the body itself, so bodies with zero bytes arrive whole. A 302
        // points to the fixed path /blob/redirected, which the test must script.
        const std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) +
                                     "\r\nContent-Type: " + answer.content_type +
                                     "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                                     (answer.status == 302 ? "\r\nLocation: /blob/redirected" : "") +
                                     "\r\nConnection: close\r\n\r\n" + answer.body;
        (void)send_all(fd, response);
        ::shutdown(fd, SHUT_WR);
        // Reads on until the client closes. Closing a socket with unread input can reset the
        // connection and lose the answer before the client has read it.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }
};

ScriptedHttpServer::ScriptedHttpServer() : impl_(std::make_unique<Impl>()) {
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
    // which. Tests running side by side therefore do not compete for a port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (impl_->listener < 0 || ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl_->listener, 64) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(impl_->wake) != 0) {
        throw std::runtime_error("scripted server could not listen");
    }
    port_ = ntohs(address.sin_port);
    // The socket is already listening here, so clients can connect as soon as the constructor
    // returns. The raw pointer stays valid because the destructor joins this thread before impl_
    // is released.
    impl_->acceptor = std::thread([impl = impl_.get()] {
        while (true) {
            pollfd fds[2] = {{impl->listener, POLLIN, 0}, {impl->wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // The wake pipe is looked at before the listener, so shutdown wins over connections
            // still waiting.
            if (fds[1].revents != 0) return;
            const int fd = ::accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(impl->mutex);
            impl->connections.emplace_back([impl, fd] { impl->serve(fd); });
        }
    });
}

// The order matters: once the acceptor is joined, no new connection threads can appear. The list
// is then swapped out under the lock and joined without it, because threads still serving need
// that mutex. A client that keeps its connection open delays this.
ScriptedHttpServer::~ScriptedHttpServer() {
    (void)::write(impl_->wake[1], "x", 1);
    impl_->acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl_->mutex);
        connections.swap(impl_->connections);
    }
    for (auto& connection : connections) connection.join();
    ::close(impl_->listener);
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
}

// Replaces the path's list and restarts its count, so the next request gets the first new answer.
void ScriptedHttpServer::script(const std::string& path, std::vector<ScriptedAnswer> answers) {
    std::lock_guard lock(impl_->mutex);
    impl_->answers[path] = std::move(answers);
    impl_->served[path] = 0;
}

// The hook runs for each later request to the path, on that connection's thread, until it is
// replaced; an empty function turns it off.
void ScriptedHttpServer::before_answer(const std::string& path, std::function<void()> hook) {
    std::lock_guard lock(impl_->mutex);
    impl_->hooks[path] = std::move(hook);
}

// Returns a copy in the order of recording. An unknown path gives an empty list, so check the size
// before using front() or an index.
std::vector<RecordedRequest> ScriptedHttpServer::requests(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto found = impl_->recorded.find(path);
    return found == impl_->recorded.end() ? std::vector<RecordedRequest>{} : found->second;
}

}  // namespace tovel::runtime::testing
