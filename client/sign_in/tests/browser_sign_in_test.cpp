#include "client/sign_in/browser_sign_in.hpp"

#include "libs/base/url_text.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovel::runtime {
namespace {

// A GET to 127.0.0.1:<port><target>; the status code, or 0.
int http_get(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return 0;
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char buffer[512];
    while (true) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return response.size() > 12 ? std::atoi(response.substr(9, 3).c_str()) : 0;
}

// Plays the main thread: posted work waits in a queue the test drains.
class SignInTest : public ::testing::Test {
protected:
    BrowserSignIn::Hooks hooks() {
        BrowserSignIn::Hooks h;
        h.post = [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(work));
            changed_.notify_all();
        };
        h.set_status = [this](const std::string& status) { statuses_.push_back(status); };
        h.signed_in = [this](const std::string& server, const std::string& token, const std::string& authoring) {
            events_.push_back("in " + server + " " + token + " [" + authoring + "]");
        };
        h.signed_out = [this](const std::string& server) { events_.push_back("out " + server); };
        h.open_browser = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        h.failed = [this](const std::string& server, SignInFailure why) {
            const char* reason = why == SignInFailure::no_listener ? "no listener"
                                 : why == SignInFailure::no_browser ? "no browser"
                                                                    : "timed out";
            events_.push_back("failed " + server + " (" + reason + ")");
        };
        h.now = [this] { return clock_; };
        return h;
    }
    // Runs the next posted piece of work, waiting for it to arrive.
    void run_posted() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !posted_.empty(); });
        auto work = std::move(posted_.front());
        posted_.pop_front();
        lock.unlock();
        work();
    }
    static int port_of(const std::string& callback) {
        return std::atoi(callback.substr(std::string("http://127.0.0.1:").size()).c_str());
    }
    static std::string state_of(const std::string& start_url) { return start_url.substr(start_url.rfind('=') + 1); }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::string> statuses_;
    std::vector<std::string> events_;
    std::vector<std::string> opened_;
    std::chrono::steady_clock::time_point clock_{};  // moved by hand: no test waits on time
};

TEST_F(SignInTest, StartUrlNamesTheLoopbackCallbackAndARandomState) {
    BrowserSignIn sign_in(hooks());
    ASSERT_TRUE(sign_in.begin("grpcs://vorn.example:8443/x", "varev-runtime"));
    const std::string state = state_of(sign_in.start_url());
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(sign_in.start_url(), "https://vorn.example:8443/auth/native/start?clientId=varev-runtime&callback=" +
                                       url_encode(sign_in.callback_url()) + "&state=" + state);
    EXPECT_EQ(opened_, std::vector<std::string>{sign_in.start_url()});
    EXPECT_EQ(statuses_, std::vector<std::string>{kSignInStatus});

    // A second request while the browser is open changes nothing.
    EXPECT_FALSE(sign_in.begin("grpcs://vorn.example:8443", "varev-runtime"));
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(statuses_.size(), 1u);

    BrowserSignIn other(hooks());
    ASSERT_TRUE(other.begin("http://127.0.0.1:9", "c"));
    EXPECT_NE(state_of(other.start_url()), state);
}

TEST_F(SignInTest, CallbacksCountOnlyWithTheirStateAndSameOriginServer) {
    struct Case {
        std::string query;  // after the state
        std::string event;
        std::string status;
    };
    const Case cases[] = {
        {"&token=t1", "in http://127.0.0.1:9 t1 []", kSignInConnectingStatus},
        // The first item of a name counts.
        {"&token=t1&token=t2&server=http://127.0.0.1:9/app", "in http://127.0.0.1:9 t1 [http://127.0.0.1:9/app]",
         kSignInConnectingStatus},
        {"&token=t3&server=https://evil.example", "in http://127.0.0.1:9 t3 []", kSignInConnectingStatus},
        {"&server=http://127.0.0.1:9", "out http://127.0.0.1:9", kSignInIncompleteStatus},
        {"&token=", "out http://127.0.0.1:9", kSignInIncompleteStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        events_.clear();
        statuses_.clear();
        BrowserSignIn sign_in(hooks());
        ASSERT_TRUE(sign_in.begin("http://127.0.0.1:9", "varev-runtime"));
        const int port = port_of(sign_in.callback_url());
        const std::string state = state_of(sign_in.start_url());

        // A wrong state is refused at the door and changes nothing.
        EXPECT_EQ(http_get(port, "/?state=" + std::string(32, '0') + "&token=bad"), 400);
        EXPECT_EQ(http_get(port, "/?token=bad"), 400);
        EXPECT_TRUE(sign_in.running());

        EXPECT_EQ(http_get(port, "/?state=" + state + c.query), 200);
        run_posted();
        EXPECT_FALSE(sign_in.running());
        EXPECT_EQ(events_, std::vector<std::string>{c.event});
        EXPECT_EQ(statuses_, (std::vector<std::string>{kSignInStatus, c.status}));
        // The listener is gone with the sign-in.
        EXPECT_EQ(http_get(port, "/?state=" + state + "&token=again"), 0);
    }
}

// The account the callback names reaches the host before the token, so a
// view woken by the sign-in already shows who signed in; a callback without
// a token names nobody.
TEST_F(SignInTest, TheCallbacksAccountIsToldBeforeTheToken) {
    using Items = std::vector<std::pair<std::string, std::string>>;
    const struct {
        Items items;
        std::vector<std::string> events;
    } cases[] = {
        {{{"displayName", "Ada L"}, {"email", "ada@example.org"}, {"color", "#3d8bfd"}, {"userId", "ada"}, {"token", "t"}},
         {"account [ada@example.org] [Ada L] [#3d8bfd] [ada]", "in http://127.0.0.1:9 t []"}},
        {{{"displayName", "Ada L"}, {"email", "ada@example.org"}}, {"out http://127.0.0.1:9"}},
        {{{"token", "t"}}, {"account [] [] [] []", "in http://127.0.0.1:9 t []"}},
        // The first item of a name counts, even an empty one: one added to
        // the link later replaces nothing.
        {{{"token", "t"}, {"userId", "ada"}, {"userId", "mallory"}, {"token", "stolen"}},
         {"account [] [] [] [ada]", "in http://127.0.0.1:9 t []"}},
        {{{"token", ""}, {"token", "appended"}}, {"out http://127.0.0.1:9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events.front());
        events_.clear();
        BrowserSignIn::Hooks h = hooks();
        h.signed_in_account = [this](const SignInAccount& account) {
            events_.push_back("account [" + account.email + "] [" + account.display_name + "] [" + account.color +
                              "] [" + account.user_id + "]");
        };
        BrowserSignIn sign_in(std::move(h));
        ASSERT_TRUE(sign_in.begin("http://127.0.0.1:9", "c"));
        sign_in.handle_callback(c.items, state_of(sign_in.start_url()));
        EXPECT_EQ(events_, c.events);
    }
}

TEST_F(SignInTest, ACallbackWhileNoSignInRunsIsDropped) {
    BrowserSignIn sign_in(hooks());
    sign_in.handle_callback({{"token", "t"}}, "0123");
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(statuses_.empty());
}

// A sign-in that never hears back, because no callback came within the limit
// or the browser did not start, fails (the host presents the issue) instead
// of reading as canceled; the next sign-in starts afresh with a new state.
TEST_F(SignInTest, ASignInWithoutAnswerFailsAndTheNextOneStartsAfresh) {
    BrowserSignIn sign_in(hooks(), std::chrono::minutes(5));
    ASSERT_TRUE(sign_in.begin("http://127.0.0.1:9", "c"));
    const std::string first_state = state_of(sign_in.start_url());
    const int first_port = port_of(sign_in.callback_url());
    clock_ += std::chrono::minutes(5) - std::chrono::nanoseconds(1);
    sign_in.tick();
    EXPECT_TRUE(sign_in.running());
    EXPECT_TRUE(events_.empty());
    clock_ += std::chrono::nanoseconds(1);
    sign_in.tick();
    EXPECT_FALSE(sign_in.running());
    EXPECT_EQ(events_, std::vector<std::string>{"failed http://127.0.0.1:9 (timed out)"});
    EXPECT_EQ(statuses_, std::vector<std::string>{kSignInStatus});
    EXPECT_EQ(http_get(first_port, "/?state=" + first_state + "&token=late"), 0) << "the listener is gone";

    ASSERT_TRUE(sign_in.begin("http://127.0.0.1:9", "c"));
    EXPECT_NE(state_of(sign_in.start_url()), first_state);
    // The limit counts from the new start.
    clock_ += std::chrono::minutes(4);
    sign_in.tick();
    EXPECT_TRUE(sign_in.running());

    auto h = hooks();
    h.open_browser = [this](const std::string& url) {
        opened_.push_back(url);
        return false;
    };
    events_.clear();
    statuses_.clear();
    BrowserSignIn without_browser(h);
    EXPECT_FALSE(without_browser.begin("http://127.0.0.1:9", "c"));
    EXPECT_FALSE(without_browser.running());
    EXPECT_EQ(statuses_, std::vector<std::string>{kSignInStatus});
    EXPECT_EQ(events_, std::vector<std::string>{"failed http://127.0.0.1:9 (no browser)"});
    // A URL that cannot be formed is no failure: nothing starts, nothing is said.
    EXPECT_FALSE(without_browser.begin("", "c"));
    EXPECT_EQ(events_.size(), 1u);
}

// A loopback listener that cannot be opened leaves the answer nowhere to
// arrive: the sign-in fails as a browser that does not start does, and no
// browser is opened on a callback nobody hears. The process runs out of file
// descriptors for the moment of the attempt.
TEST_F(SignInTest, ALoopbackThatCannotListenFailsTheSignIn) {
    BrowserSignIn sign_in(hooks());
    ASSERT_TRUE(sign_in.begin("http://127.0.0.1:9", "c"));  // the random source is ready before the limit
    sign_in.cancel();
    statuses_.clear();
    opened_.clear();

    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool began = sign_in.begin("http://127.0.0.1:9", "c");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_FALSE(began);
    EXPECT_FALSE(sign_in.running());
    EXPECT_EQ(events_, std::vector<std::string>{"failed http://127.0.0.1:9 (no listener)"});
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(statuses_.empty());
}

}  // namespace
}  // namespace tovel::runtime
