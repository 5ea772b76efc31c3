#include "libs/base/project_server_flush.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/edit_log_format.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/file_descriptor.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <span>

namespace tovel {

namespace fs = std::filesystem;

namespace {

// connect() that a signal does not end: a program with child processes (the
// editor) gets SIGCHLD at any moment, and an interrupted connect() goes on in
// the background, so the rest is waited for here. 0 or the errno.
int connect_through_signals(int fd, const sockaddr* address, socklen_t length, std::chrono::milliseconds timeout) {
    if (::connect(fd, address, length) == 0) return 0;
    if (errno != EINTR) return errno;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd waiting{fd, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) return ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
        return error;
    }
}

fs::path note_file(const fs::path& project_root) { return project_root / ".derived" / "project-server"; }

struct FlushAnswer {
    std::string failure;    // empty: flushed
    bool no_server = false;  // nothing listens at the address
};

struct HostPort {
    std::string host;
    std::string port;
};

std::optional<HostPort> split_address(std::string_view address) {
    HostPort parts;
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':') {
            return std::nullopt;
        }
        parts.host = address.substr(1, close - 1);
        parts.port = address.substr(close + 2);
    } else {
        const std::size_t colon = address.rfind(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        parts.host = address.substr(0, colon);
        parts.port = address.substr(colon + 1);
    }
    unsigned number = 0;
    const auto [end, error] = std::from_chars(parts.port.data(), parts.port.data() + parts.port.size(), number);
    if (error != std::errc() || end != parts.port.data() + parts.port.size() || number == 0 || number > 65535) {
        return std::nullopt;
    }
    return parts;
}

// Whether `host` names this machine: "localhost", or a numeric address that
// is a loopback or wildcard address or one of this machine's interfaces
// (a server listening on one of them notes that address). A note naming
// anything else was not written by a server here, and the bearer token
// must not go there; no name is looked up.
bool names_this_machine(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    in6_addr v6{};
    const bool is_v4 = ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
    if (!is_v4 && ::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    if (is_v4 && ((ntohl(v4.s_addr) >> 24) == 127 || v4.s_addr == htonl(INADDR_ANY))) return true;
    if (!is_v4 && (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6))) return true;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return false;
    bool found = false;
    for (const ifaddrs* at = interfaces; at != nullptr && !found; at = at->ifa_next) {
        if (at->ifa_addr == nullptr) continue;
        if (is_v4 && at->ifa_addr->sa_family == AF_INET) {
            found = reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr.s_addr == v4.s_addr;
        } else if (!is_v4 && at->ifa_addr->sa_family == AF_INET6) {
            found = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(at->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
        }
    }
    ::freeifaddrs(interfaces);
    return found;
}

FlushAnswer ask_flush(std::string_view address, std::string_view bearer, std::chrono::milliseconds timeout) {
    const std::optional<HostPort> parts = split_address(address);
    if (!parts) return {"not a host:port address: " + std::string(address)};
    const std::string& host = parts->host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (host == "localhost" ? 0 : AI_NUMERICHOST);
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), parts->port.c_str(), &hints, &found) != 0 || found == nullptr) {
        return {"the project server's host does not resolve: " + host};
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
        connect_error = connect_through_signals(candidate.get(), at->ai_addr, at->ai_addrlen, timeout);
        if (connect_error == 0) {
            socket = std::move(candidate);
            break;
        }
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
    const std::size_t body = reply.find("\r\n\r\n");
    // Whatever holds a dead server's port may answer 200 to anything: only
    // the flush route's own answer says the files were written.
    if (status == "200" && body != std::string::npos && reply.find("\"flushed\":true", body) != std::string::npos) {
        return {};
    }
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

namespace {

// The note as found: none, its address, or why it is not used.
struct NoteRead {
    bool present = false;
    std::string address;
    std::string problem;
};

NoteRead read_note(const fs::path& project_root) {
    NoteRead note;
    // No link is followed and the open does not block: a named pipe or a
    // link to one left there must not hang every reader of the folder.
    const UniqueFd fd(::open(note_file(project_root).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok()) {
        if (errno == ENOENT || errno == ENOTDIR) return note;
        note.present = true;
        note.problem = errno == ELOOP ? "it is a link" : std::string("it does not open: ") + std::strerror(errno);
        return note;
    }
    note.present = true;
    struct stat info {};
    constexpr off_t kMostBytes = 1024;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        note.problem = "it is not a regular file";
        return note;
    }
    // A note another user left could send this user's bearer token to a
    // listener of theirs.
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        note.problem = "another user wrote it";
        return note;
    }
    if (info.st_size > kMostBytes) {
        note.problem = "it is too large";
        return note;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t read = ::read(fd.get(), text.data() + got, text.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += std::size_t(read);
    }
    text.resize(got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        note.problem = "it does not hold one address";
        return note;
    }
    note.address = std::move(text);
    return note;
}

}  // namespace

std::optional<std::string> project_server_note(const fs::path& project_root) {
    NoteRead note = read_note(project_root);
    if (!note.present || !note.problem.empty()) return std::nullopt;
    return std::move(note.address);
}

namespace {

// With no server to ask: empty unless a server stopped (killed, or lost
// with the machine) before writing edits it had acknowledged. Its next
// start applies them; a reader now would see the files without them, and a
// writer would replace the files they lie on, so that start drops them.
std::string unwritten_edits(const fs::path& project_root) {
    const std::vector<fs::path> logs = edit_logs_with_records(project_root);
    if (logs.empty()) return {};
    return "a project server stopped before writing edits it had acknowledged into the files (they are in " +
           logs.front().string() + "); serve the project again, which writes them, before using its files";
}

}  // namespace

std::string flush_project_files(const fs::path& project_root, std::string_view bearer) {
    const NoteRead note = read_note(project_root);
    if (!note.present) return unwritten_edits(project_root);
    const std::string named = "the project server note " + note_file(project_root).string();
    const std::string remedy = "; remove it if no project server serves this folder";
    if (!note.problem.empty()) return named + " was not used: " + note.problem + remedy;
    const std::optional<HostPort> parts = split_address(note.address);
    if (!parts) return named + " does not hold a host:port address" + remedy;
    if (!names_this_machine(parts->host)) {
        return named + " names " + note.address + ", not an address of this machine" + remedy;
    }
    FlushAnswer answer = ask_flush(note.address, bearer, std::chrono::seconds(30));
    if (answer.no_server) return unwritten_edits(project_root);
    return std::move(answer.failure);
}

std::optional<fs::path> served_project_folder_of(const fs::path& path) {
    std::error_code error;
    fs::path folder = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) folder = fs::absolute(path, error).lexically_normal();
    if (!fs::is_directory(folder, error)) folder = folder.parent_path();
    for (;; folder = folder.parent_path()) {
        if (fs::exists(fs::symlink_status(note_file(folder), error)) ||
            fs::is_directory(edit_log_folder(folder), error)) {
            return folder;
        }
        if (folder.empty() || folder == folder.root_path()) return std::nullopt;
    }
}

std::string flush_before_reading(const fs::path& path) {
    const std::optional<fs::path> project = served_project_folder_of(path);
    if (!project) return {};
    const char* token = std::getenv("TOVEL_AUTH_TOKEN");
    const std::string failure = flush_project_files(*project, token != nullptr ? token : "");
    return failure.empty() ? failure : failure + "; the project's files may lack acknowledged edits";
}

}  // namespace tovel
