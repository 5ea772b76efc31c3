#pragma once

// Browser sign-in: a program (the player, the editor) opens the server's sign-in start page in the
// user's browser and listens on a loopback port for the one redirect that
// ends it. The callback never travels on a command line (other local users
// could read it there); it counts only while its sign-in runs and only with
// the random state the start URL carried.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovel::runtime {

// The texts of the sign-in. "Sign in canceled" belongs to a sign-in the user
// turned down; a browser that did not start or a callback that never came is a
// failure, which the host presents as an issue with a retry instead.
inline constexpr const char* kSignInStatus = "Sign in to Vorn";
inline constexpr const char* kSignInCanceledStatus = "Sign in canceled";
inline constexpr const char* kSignInConnectingStatus = "Connecting to Vorn";
inline constexpr const char* kSignInIncompleteStatus = "Sign-in did not complete. Choose Sign In to try again.";

// Why a sign-in ended without an answer; each reads differently to the user.
enum class SignInFailure {
    // Nothing on this machine could wait for the answer: no loopback port, or
    // no random state to tie the answer to this sign-in.
    no_listener,
    // The browser could not be started.
    no_browser,
    // No answer came within the limit.
    timed_out,
};

// What a callback says of the account beside its token: for each name the
// first item of that name, "" when it is missing or has no value.
struct SignInAccount {
    std::string email;
    std::string display_name;
    // A colour text ("#3d8bfd"), unchecked.
    std::string color;
    std::string user_id;
};

class BrowserSignIn {
public:
    struct Hooks {
        // Runs `work` on the main thread (the listener thread posts through it).
        std::function<void(std::function<void()> work)> post;
        std::function<void(const std::string& status)> set_status;
        // A token arrived for `server` (the sign-in's own server); `authoring
        // server` is the callback's "server" when same-origin with it, else empty.
        std::function<void(const std::string& server, const std::string& token, const std::string& authoring_server)>
            signed_in;
        // Just before `signed_in`: the account as the callback named it.
        std::function<void(const SignInAccount& account)> signed_in_account;
        // The callback carried no token: the sign-in server's token goes.
        std::function<void(const std::string& server)> signed_out;
        // Opens the URL in the browser; false when it could not be started.
        std::function<bool(const std::string& url)> open_browser;
        // The sign-in with `server` ended without an answer: the browser could
        // not be started, or no callback came within the limit. The host
        // presents the sign-in issue, whose retry begins a new sign-in.
        std::function<void(const std::string& server, SignInFailure why)> failed;
        // The clock the limit is measured on; the steady clock when empty.
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    explicit BrowserSignIn(Hooks hooks, std::chrono::steady_clock::duration limit = std::chrono::minutes(5));
    ~BrowserSignIn();
    BrowserSignIn(const BrowserSignIn&) = delete;
    BrowserSignIn& operator=(const BrowserSignIn&) = delete;

    // Starts a sign-in with `server` (a base URL) unless one runs. False when
    // one runs or the URL cannot be formed (nothing is reported then), and
    // when nothing can listen for the answer or the browser cannot be started
    // (reported through `failed`).
    bool begin(const std::string& server, const std::string& client_id);
    [[nodiscard]] bool running() const { return running_; }
    // Ends a running sign-in quietly (the program is quitting).
    void cancel() { finish(); }
    // Main thread, every frame: ends a sign-in that has waited past its limit
    // on the hooks' clock, as a failure.
    void tick();
    // The query items of a callback that reached the listener (main thread).
    void handle_callback(const std::vector<std::pair<std::string, std::string>>& items, const std::string& state);

    [[nodiscard]] const std::string& start_url() const { return start_url_; }
    [[nodiscard]] const std::string& callback_url() const { return callback_url_; }

private:
    class Listener;
    void finish();
    void fail(SignInFailure why);
    [[nodiscard]] std::chrono::steady_clock::time_point now() const;

    Hooks hooks_;
    std::chrono::steady_clock::duration limit_;
    bool running_ = false;
    std::string server_;
    std::string state_;
    std::string start_url_;
    std::string callback_url_;
    std::chrono::steady_clock::time_point started_{};
    std::unique_ptr<Listener> listener_;
    std::shared_ptr<bool> alive_;  // callbacks posted after destruction see false
};

// 128 random bits as 32 lower-case hex digits.
[[nodiscard]] std::string new_sign_in_state();

}  // namespace tovel::runtime
