#include "libs/base/project_server_flush.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/file_descriptor.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

namespace tovel {

namespace fs = std::filesystem;

namespace {

fs::path note_file(const fs::path& project_root) { return project_root / ".derived" / "project-server"; }

struct FlushAnswer {
    std::string failure;    // empty: flushed
    bool no_server = false;  // nothing listens at the address
};

FlushAnswer ask_flush(std::string_view address, std::string_view bearer, std::chrono::milliseconds timeout) {
    std::string host;
    std::string port;
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':') {
            return {"not a host:port address: " + std::string(address)};
        }
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        const std::size_t colon = address.rfind(':');
        if (colon == std::string_view::npos || colon == 0) return {"not a host:port address: " + std::string(address)};
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        return {"the project server's host does not resolve: " + host, true};
    }
    UniqueFd socket;
    int connect_error = 0;
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        UniqueFd candidate(::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol));
        if (!candidate.ok()) continue;
        // On Linux the send time-out bounds connect() too.
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        (void)::setsockopt(candidate.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        (void)::setsockopt(candidate.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(candidate.get(), at->ai_addr, at->ai_addrlen) == 0) {
            socket = std::move(candidate);
            break;
        }
        connect_error = errno;
    }
    ::freeaddrinfo(found);
    if (!socket.ok()) {
        return {"no project server answers at " + std::string(address) + ": " + std::strerror(connect_error),
                connect_error == ECONNREFUSED};
    }
    std::string request = "POST /api/flush HTTP/1.1\r\nHost: " + std::string(address) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n";
    if (!bearer.empty()) request += "Authorization: Bearer " + std::string(bearer) + "\r\n";
    request += "\r\n";
    // send(MSG_NOSIGNAL): a peer gone meanwhile must not raise SIGPIPE in a
    // tool that does not ignore it.
    for (std::string_view rest = request; !rest.empty();) {
        const ssize_t sent = ::send(socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return {"the flush request to " + std::string(address) + " could not be sent"};
        rest.remove_prefix(std::size_t(sent));
    }
    // The reply is small (a JSON line); the server closes after it.
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        reply.append(buffer, std::size_t(got));
        if (reply.size() > (std::size_t{1} << 20)) break;
    }
    if (!reply.starts_with("HTTP/1.")) {
        return {"the project server at " + std::string(address) + " gave no answer to the flush request"};
    }
    const std::size_t space = reply.find(' ');
    const std::string status = reply.substr(space + 1, 3);
    if (status == "200") return {};
    const std::size_t body = reply.find("\r\n\r\n");
    return {"the project server could not write its edits (HTTP " + status +
            (body == std::string::npos ? std::string(")") : "): " + reply.substr(body + 4))};
}

}  // namespace

std::string flush_project_server(std::string_view address, std::string_view bearer, std::chrono::milliseconds timeout) {
    return ask_flush(address, bearer, timeout).failure;
}

void write_project_server_note(const fs::path& project_root, std::string_view address) {
    std::error_code error;
    fs::create_directories(note_file(project_root).parent_path(), error);
    const std::string text = std::string(address) + "\n";
    (void)write_file_atomically(note_file(project_root), std::as_bytes(std::span(text.data(), text.size())));
}

void remove_project_server_note(const fs::path& project_root, std::string_view address) {
    if (project_server_note(project_root) != address) return;
    std::error_code error;
    fs::remove(note_file(project_root), error);
}

std::optional<std::string> project_server_note(const fs::path& project_root) {
    const std::optional<std::vector<std::byte>> bytes = read_file_bytes(note_file(project_root));
    if (!bytes) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text.find('\n') != std::string::npos) return std::nullopt;
    return text;
}

std::string flush_project_files(const fs::path& project_root, std::string_view bearer) {
    const std::optional<std::string> address = project_server_note(project_root);
    if (!address) return {};
    FlushAnswer answer = ask_flush(*address, bearer, std::chrono::seconds(30));
    if (answer.no_server) return {};
    return std::move(answer.failure);
}

}  // namespace tovel
