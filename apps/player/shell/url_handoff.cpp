/*
 * Passes a link from a newly started player to the one already running, and registers the player
 * as the desktop's handler for its link schemes. hand_over_url connects, sends one line and waits
 * for "ok"; on the other end the AcceptLoop calls serve, which checks the sender and the line,
 * answers and then calls the deliver callback. Both ends refuse empty, overlong and multi-line
 * links, so the newline can serve as the end mark. start also uses connect_to as a probe, to tell
 * a live socket from a stale one.
 */
#include "apps/player/shell/url_handoff.hpp"

#include "client/sign_in/accept_loop.hpp"
#include "apps/player/shell/xdg_folders.hpp"

#include "libs/base/atomic_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. Passing it on gives xdg-mime the same environment,
// XDG_DATA_HOME included, that chose the desktop file's folder.
extern char** environ;

namespace tovel::runtime {
namespace {

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // Equal length is refused too, as the terminating zero needs a byte: with Linux's 108-byte
    // sun_path, 107 characters fit and 108 do not.
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// How long a new player waits on the running one: longer than that player
// spends on a stalled peer before it serves the next connection, short
// enough that a stopped player does not hold the new one for good.
constexpr timeval kHandOverPatience{5, 0};

int connect_to(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!socket_address(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Bounds the connect (a full backlog), the send and the wait for "ok".
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kHandOverPatience, sizeof kHandOverPatience);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kHandOverPatience, sizeof kHandOverPatience);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs a program found through PATH, without a shell, and is true only when it exits with 0. argv
// points into the strings of `arguments`, which is taken by value and so outlives the spawn.
bool run_and_wait(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A signal can end the wait early. Without the retry, status would still hold its initial 0,
    // which reads as a successful exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::filesystem::path> url_handoff_socket_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty value is treated like a missing one.
    if (runtime == nullptr || *runtime != '/') return std::nullopt;
    return std::filesystem::path(runtime) / "vorn-player.sock";
}

bool hand_over_url(const std::filesystem::path& socket, const std::string& url) {
    // serve takes the first newline as the end of the link, so a link containing one is stopped
    // before it is sent.
    if (url.empty() || url.size() > kHandedOverLinkLimit || url.find('\n') != std::string::npos) return false;
    const int fd = connect_to(socket);
    if (fd < 0) return false;
    bool taken = send_all_bytes(fd, url + "\n");
    if (taken) {
        // The running player answers "ok" once it has the link.
        char answer[3] = {};
        std::size_t got = 0;
        // A stream may deliver the three bytes in pieces. Closing, an error or the 5 s timeout
        // ends the loop early, and the link then counts as not taken.
        while (got < sizeof answer) {
            const auto n = ::recv(fd, answer + got, sizeof answer - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        taken = got == 3 && std::memcmp(answer, "ok\n", 3) == 0;
    }
    ::close(fd);
    return taken;
}

std::unique_ptr<UrlHandoffListener> UrlHandoffListener::start(const std::filesystem::path& socket, Deliver deliver) {
    sockaddr_un address;
    // Checked before the probe, because connect_to also returns -1 for a path that is too long,
    // which would look like a free socket.
    if (!socket_address(socket, address)) return nullptr;
    // A socket someone answers on belongs to a running player.
    if (const int fd = connect_to(socket); fd >= 0) {
        ::close(fd);
        return nullptr;
    }
    struct stat info {};
    // lstat judges a symbolic link itself and not its target, so a link at this path is refused as
    // something other than a socket.
    if (::lstat(socket.c_str(), &info) == 0) {
        // Only a stale socket of our own is replaced, never another kind of file.
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return nullptr;
        ::unlink(socket.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // The socket is created readable and writable by the user alone.
    const mode_t previous = ::umask(0177);
    // 0777 without 0177 leaves 0600. The umask belongs to the whole process, so it is put back
    // right after the bind.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        // Only a file that this call made is removed; when bind fails, the path may belong to
        // another player.
        if (bound) ::unlink(socket.c_str());
        return nullptr;
    }
    std::unique_ptr<UrlHandoffListener> listener(new UrlHandoffListener());
    listener->path_ = socket;
    // Path and callback are in place before the loop exists, since serve may run on the loop's
    // thread at once.
    listener->deliver_ = std::move(deliver);
    auto* raw = listener.get();
    listener->loop_ = std::make_unique<AcceptLoop>(fd, [raw](int connection) { raw->serve(connection); });
    if (!listener->loop_->running()) return nullptr;
    return listener;
}

UrlHandoffListener::~UrlHandoffListener() {
    // The loop's callback holds a plain pointer to this object, so the loop goes first, while
    // path_ and deliver_ still exist.
    loop_.reset();
    ::unlink(path_.c_str());
}

// Handles one connection and leaves the descriptor open for its caller. Returning without an
// answer is the refusal: hand_over_url then gets no "ok" and returns false.
void UrlHandoffListener::serve(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) return;
    timeval timeout{2, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string line;
    char buffer[1024];
    while (line.find('\n') == std::string::npos) {
        if (line.size() > kHandedOverLinkLimit) return;  // more than one line of 8 KiB: refused
        const auto n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    const auto end = line.find('\n');
    // One read can bring the newline in beyond the limit, so the length is checked again here. The
    // last test refuses bytes after the newline: "a\nb\n" read whole has end 1 and size 4, and 2
    // is not 4.
    if (end == 0 || end > kHandedOverLinkLimit || end + 1 != line.size()) return;
    line.resize(end);
    (void)send_all_bytes(connection, "ok\n");
    // Called after the answer, so a slow callback does not keep the other player waiting.
    deliver_(std::move(line));
}

std::string register_url_handler() {
    const auto data = xdg_data_home();
    if (!data) return "neither XDG_DATA_HOME nor HOME is set";
    const auto file = *data / "applications" / "vorn-player.desktop";
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Vorn Player\n"
        "Exec=tovel_runtime_varev %u\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType=x-scheme-handler/vorn;x-scheme-handler/vorn-player;x-scheme-handler/tovel;\n";
    // Written before the xdg-mime calls, which refer to the desktop file by name.
    if (!write_file_atomically(file, std::as_bytes(std::span(text.data(), text.size()))).ok()) {
        return "could not write " + file.string();
    }
    // The same three schemes as in MimeType above; a new one has to go in both places. The first
    // failure ends the loop, and the schemes before it stay registered.
    for (const char* scheme : {"x-scheme-handler/vorn", "x-scheme-handler/vorn-player", "x-scheme-handler/tovel"}) {
        if (!run_and_wait({"xdg-mime", "default", "vorn-player.desktop", scheme})) {
            return std::string("xdg-mime could not make vorn-player.desktop the handler of ") + scheme;
        }
    }
    return {};
}

}  // namespace tovel::runtime
