/*
 * Exercises both ends of the link handoff over real sockets in a temporary folder. hand_over_url
 * plays the newly started player and UrlHandoffListener the running one, while recorder() collects
 * what the listener delivers. Where hand_over_url would refuse the input itself, or a silent or
 * dead peer is needed, the tests open raw sockets instead. Delivery happens on another thread, so
 * the tests wait on changed_ before they read urls_.
 */
#include "apps/player/shell/url_handoff.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tovel::runtime {
namespace {

namespace fs = std::filesystem;

class UrlHandoff : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tovel-handoff-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an earlier run may carry this name.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        socket_ = folder_ / "vorn-player.sock";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The callback captures the fixture. That holds because each listener is a local of the test
    // body and is gone before the fixture's members are.
    UrlHandoffListener::Deliver recorder() {
        return [this](std::string url) {
            std::lock_guard lock(mutex_);
            urls_.push_back(std::move(url));
            changed_.notify_all();
        };
    }

    fs::path folder_;
    fs::path socket_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> urls_;
};

TEST_F(UrlHandoff, ARunningPlayerTakesTheLink) {
    EXPECT_FALSE(hand_over_url(socket_, "vorn://open?projectId=p"));  // nobody listens yet
    auto listener = UrlHandoffListener::start(socket_, recorder());
    ASSERT_NE(listener, nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(socket_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The second start finds the first by connecting and then closes without sending a byte. The
    // first listener reads end of stream and delivers nothing, so the count of three below still
    // holds.
    EXPECT_EQ(UrlHandoffListener::start(socket_, recorder()), nullptr) << "one listener at a time";

    EXPECT_TRUE(hand_over_url(socket_, "vorn://open?projectId=p1"));
    EXPECT_TRUE(hand_over_url(socket_, "https://vorn.example/p/p2"));
    // Refused before sending: empty, several lines, over 8 KiB.
    EXPECT_FALSE(hand_over_url(socket_, ""));
    EXPECT_FALSE(hand_over_url(socket_, "a\nb"));
    // Both sides of the limit: 8193 bytes are refused, while 8192 pass and travel as 8193 with the
    // newline.
    EXPECT_FALSE(hand_over_url(socket_, std::string(kHandedOverLinkLimit + 1, 'x')));
    EXPECT_TRUE(hand_over_url(socket_, std::string(kHandedOverLinkLimit, 'x')));
    // The listener answers "ok" before it calls the recorder, so a true result above does not mean
    // the link is in urls_ yet. The lock is declared after the listener and so is released before
    // the listener is destroyed.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return urls_.size() == 3; });
    EXPECT_EQ(urls_[0], "vorn://open?projectId=p1");
    EXPECT_EQ(urls_[1], "https://vorn.example/p/p2");
    EXPECT_EQ(urls_[2].size(), kHandedOverLinkLimit);
}

TEST_F(UrlHandoff, RawPeersSendingTooMuchAreRefused) {
    auto listener = UrlHandoffListener::start(socket_, recorder());
    ASSERT_NE(listener, nullptr);
    // hand_over_url would refuse both payloads before sending, so only a raw peer can bring them
    // to the listener's own checks.
    for (const std::string& payload : {std::string(kHandedOverLinkLimit + 10, 'y') + "\n", std::string("a\nb\n")}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        (void)::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char answer[4] = {};
        // A plain close gives 0, and a close with bytes still unread can reset the connection and
        // give -1; both mean no answer.
        EXPECT_LE(::recv(fd, answer, sizeof answer, 0), 0) << "no ok for a refused link";
        ::close(fd);
    }
    // A good link after the two bad ones shows that the listener goes on serving, and the exact
    // comparison below that neither bad one was delivered.
    EXPECT_TRUE(hand_over_url(socket_, "vorn://after"));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !urls_.empty(); });
    EXPECT_EQ(urls_, std::vector<std::string>{"vorn://after"});
}

TEST_F(UrlHandoff, APeerThatNeverAnswersDoesNotHoldTheNewPlayer) {
    // A player that is stopped (or anything else listening there) accepts
    // connections into its backlog but never answers: the new player must
    // give up and start on its own instead of waiting forever.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    // The kernel completes the connect and takes the bytes without an accept, so only the 5 s
    // receive timeout ends this call, and the test lasts about that long.
    EXPECT_FALSE(hand_over_url(socket_, "vorn://open?projectId=p"));
    ::close(fd);
}

TEST_F(UrlHandoff, AStaleSocketIsReplacedButNotAnotherFile) {
    {
        auto first = UrlHandoffListener::start(socket_, recorder());
        ASSERT_NE(first, nullptr);
    }
    EXPECT_FALSE(fs::exists(socket_)) << "a listener removes its socket";
    // A socket file left by a player that died.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_.c_str());
    // bind creates the file and closing the descriptor does not remove it, which leaves a path
    // that nobody answers on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // The returned listener is a temporary: it dies with this statement and takes its socket file
    // along.
    EXPECT_NE(UrlHandoffListener::start(socket_, recorder()), nullptr);

    fs::remove(socket_);
    std::ofstream(socket_) << "not a socket";
    EXPECT_EQ(UrlHandoffListener::start(socket_, recorder()), nullptr);
    EXPECT_TRUE(fs::is_regular_file(socket_));
}

}  // namespace
}  // namespace tovel::runtime
