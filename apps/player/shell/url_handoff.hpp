#pragma once

// Links opened while a player runs reach that player: a second player
// started with a link hands it over a local socket and exits. Only the same
// user's processes are heard, and a link is one line of at most 8 KiB.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovel::runtime {

class AcceptLoop;

inline constexpr std::size_t kHandedOverLinkLimit = 8192;

// $XDG_RUNTIME_DIR/vorn-player.sock; none without XDG_RUNTIME_DIR.
[[nodiscard]] std::optional<std::filesystem::path> url_handoff_socket_path();

// True when a running player took the link.
[[nodiscard]] bool hand_over_url(const std::filesystem::path& socket, const std::string& url);

// Listens on the socket (made 0600) and hands each accepted link to
// `deliver` on its own thread; a stale socket file of a player that is gone
// is replaced. Stops and removes the socket when destroyed.
class UrlHandoffListener {
public:
    using Deliver = std::function<void(std::string url)>;
    // Null when another player already listens or the socket cannot be made.
    [[nodiscard]] static std::unique_ptr<UrlHandoffListener> start(const std::filesystem::path& socket,
                                                                   Deliver deliver);
    ~UrlHandoffListener();
    UrlHandoffListener(const UrlHandoffListener&) = delete;
    UrlHandoffListener& operator=(const UrlHandoffListener&) = delete;

private:
    UrlHandoffListener() = default;
    void serve(int connection);

    std::filesystem::path path_;
    Deliver deliver_;
    std::unique_ptr<AcceptLoop> loop_;
};

// Writes $XDG_DATA_HOME/applications/vorn-player.desktop (Exec=tovel_runtime_varev
// %u, the vorn, vorn-player and tovel schemes) and makes it the handler of
// those schemes with xdg-mime. Empty on success, else what failed.
[[nodiscard]] std::string register_url_handler();

}  // namespace tovel::runtime
