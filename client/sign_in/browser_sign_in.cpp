#include "client/sign_in/browser_sign_in.hpp"

#include "client/sign_in/accept_loop.hpp"

#include "client/server_urls.hpp"
#include "libs/base/url_text.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tovel::runtime {
namespace {

constexpr std::size_t kRequestHeadLimit = 8192;

std::vector<std::pair<std::string, std::string>> query_items(std::string_view target) {
    std::vector<std::pair<std::string, std::string>> items;
    const auto question = target.find('?');
    if (question == std::string_view::npos) return items;
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        const auto equals = item.find('=');
        items.emplace_back(url_decode(item.substr(0, equals)),
                           equals == std::string_view::npos ? std::string() : url_decode(item.substr(equals + 1)));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

void answer(int fd, int status, const char* reason, const std::string& body) {
    send_all_bytes(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                     "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace

// Accepts connections on 127.0.0.1 until stopped; a request whose "state"
// matches is answered with a page saying the sign-in is done and handed on;
// anything else gets 400 and changes nothing.
class BrowserSignIn::Listener {
public:
    using Deliver = std::function<void(std::vector<std::pair<std::string, std::string>> items, std::string state)>;

    Listener(std::string expected_state, Deliver deliver)
        : expected_state_(std::move(expected_state)), deliver_(std::move(deliver)) {}

    // The port, or 0 when nothing could listen.
    int start() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 8) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0) ::close(listener);
            return 0;
        }
        loop_ = std::make_unique<AcceptLoop>(listener, [this](int connection) { serve(connection); });
        return loop_->running() ? ntohs(address.sin_port) : 0;
    }

private:
    void serve(int fd) {
        // A browser sends its request at once; one that stalls is dropped.
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < kRequestHeadLimit) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        if (!head.starts_with("GET ")) {
            answer(fd, 400, "Bad Request", "<p>This address only takes the sign-in redirect.</p>");
            return;
        }
        const auto target_end = head.find(' ', 4);
        const std::string target = head.substr(4, target_end == std::string::npos ? 0 : target_end - 4);
        auto items = query_items(target);
        std::string state;
        for (const auto& [name, value] : items) {
            if (name == "state") state = value;
        }
        if (state.size() != expected_state_.size() ||
            CRYPTO_memcmp(state.data(), expected_state_.data(), state.size()) != 0) {
            answer(fd, 400, "Bad Request", "<p>This sign-in link does not belong to the sign-in waiting here.</p>");
            return;
        }
        answer(fd, 200, "OK", "<p>Signed in to Vorn. You can close this window.</p>");
        deliver_(std::move(items), std::move(state));
    }

    std::string expected_state_;
    Deliver deliver_;
    std::unique_ptr<AcceptLoop> loop_;  // last: stopped before the members it uses go
};

std::string new_sign_in_state() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += hex[byte >> 4];
        text += hex[byte & 0xf];
    }
    return text;
}

BrowserSignIn::BrowserSignIn(Hooks hooks, std::chrono::steady_clock::duration limit)
    : hooks_(std::move(hooks)), limit_(limit), alive_(std::make_shared<bool>(true)) {}

BrowserSignIn::~BrowserSignIn() {
    *alive_ = false;
    listener_.reset();
}

bool BrowserSignIn::begin(const std::string& server, const std::string& client_id) {
    if (running_) return false;
    const std::string base = vorn_http_base_url(server);
    if (base.empty()) return false;
    std::string state = new_sign_in_state();
    if (state.empty()) {
        if (hooks_.failed) hooks_.failed(base, SignInFailure::no_listener);
        return false;
    }
    auto listener = std::make_unique<Listener>(state, [post = hooks_.post, alive = alive_, this](
                                                          std::vector<std::pair<std::string, std::string>> items,
                                                          std::string received_state) {
        post([alive, this, items = std::move(items), received_state = std::move(received_state)] {
            if (*alive) handle_callback(items, received_state);
        });
    });
    const int port = listener->start();
    if (port == 0) {
        // Nowhere for the answer to arrive: a sign-in that failed, like a
        // browser that does not start, so the user gets the issue and a retry.
        if (hooks_.failed) hooks_.failed(base, SignInFailure::no_listener);
        return false;
    }
    callback_url_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    start_url_ = base + "/auth/native/start?clientId=" + url_encode(client_id) + "&callback=" +
                 url_encode(callback_url_) + "&state=" + state;
    server_ = base;
    state_ = std::move(state);
    listener_ = std::move(listener);
    running_ = true;
    started_ = now();
    if (hooks_.set_status) hooks_.set_status(kSignInStatus);
    if (!hooks_.open_browser || !hooks_.open_browser(start_url_)) {
        fail(SignInFailure::no_browser);
        return false;
    }
    return true;
}

void BrowserSignIn::tick() {
    if (running_ && now() - started_ >= limit_) fail(SignInFailure::timed_out);
}

std::chrono::steady_clock::time_point BrowserSignIn::now() const {
    return hooks_.now ? hooks_.now() : std::chrono::steady_clock::now();
}

// The sign-in is over before the host hears of it, so a retry from the issue
// it presents starts a fresh sign-in with a new state and listener.
void BrowserSignIn::fail(SignInFailure why) {
    const std::string server = server_;
    finish();
    if (hooks_.failed) hooks_.failed(server, why);
}

void BrowserSignIn::handle_callback(const std::vector<std::pair<std::string, std::string>>& items,
                                    const std::string& state) {
    if (!running_ || state.size() != state_.size() ||
        CRYPTO_memcmp(state.data(), state_.data(), state.size()) != 0) {
        return;
    }
    // Only the first item of a name counts, so an item appended to a link
    // cannot replace what the server put first.
    std::map<std::string, std::string> first;
    for (const auto& [name, value] : items) first.emplace(name, value);
    const auto item = [&first](const char* name) {
        const auto found = first.find(name);
        return found == first.end() ? std::string() : found->second;
    };
    const std::string token = item("token");
    std::string server = item("server");
    const SignInAccount account{item("email"), item("displayName"), item("color"), item("userId")};
    // A server of another origin would send the token elsewhere: it is not taken.
    if (!server.empty() && vorn_http_base_url(server) != server_) server.clear();
    const std::string signed_in_server = server_;
    finish();
    if (!token.empty()) {
        if (hooks_.signed_in_account) hooks_.signed_in_account(account);
        if (hooks_.signed_in) hooks_.signed_in(signed_in_server, token, server);
        if (hooks_.set_status) hooks_.set_status(kSignInConnectingStatus);
    } else {
        if (hooks_.signed_out) hooks_.signed_out(signed_in_server);
        if (hooks_.set_status) hooks_.set_status(kSignInIncompleteStatus);
    }
}

void BrowserSignIn::finish() {
    running_ = false;
    state_.clear();
    listener_.reset();
}

}  // namespace tovel::runtime
