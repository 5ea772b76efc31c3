#include "apps/viewport/client/viewport_input_lines.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tovel::client::ViewportInputLines;

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
    ~Pipe() {
        close_read();
        close_write();
    }
    int read_end() const { return ends_[0]; }
    void write(const std::string& bytes) { ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void close_write() {
        if (ends_[1] >= 0) ::close(ends_[1]);
        ends_[1] = -1;
    }
    void close_read() {
        if (ends_[0] >= 0) ::close(ends_[0]);
        ends_[0] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

std::vector<std::string> all_lines(ViewportInputLines& input) {
    std::vector<std::string> lines;
    while (auto line = input.next()) lines.push_back(*line);
    return lines;
}

TEST(ViewportInputLines, SplitsOnLineFeedsAndKeepsALastUnterminatedLine) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"close\n", {"close"}},
        {"close", {"close"}},
        {"a\r\n\nb", {"a\r", "", "b"}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
        {std::string(200000, 'p') + "\nq\n", {std::string(200000, 'p'), "q"}},
    };
    for (const Case& c : cases) {
        Pipe pipe;
        // Written from another thread: the long case is larger than a pipe holds.
        std::thread writer([&] {
            pipe.write(c.input);
            pipe.close_write();
        });
        ViewportInputLines input(pipe.read_end());
        EXPECT_EQ(all_lines(input), c.lines);
        writer.join();
    }
}

TEST(ViewportInputLines, WakeEndsAWaitThatNoInputWouldEnd) {
    Pipe pipe;
    pipe.write("first\nsecond\n");
    ViewportInputLines input(pipe.read_end());
    EXPECT_EQ(input.next(), std::optional<std::string>("first"));

    auto waiting = std::async(std::launch::async, [&] {
        EXPECT_EQ(input.next(), std::optional<std::string>("second"));
        return input.next();  // blocks: the write end stays open
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    input.wake();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), std::nullopt);

    // Once woken, even buffered or later lines are not handed out.
    pipe.write("third\n");
    EXPECT_EQ(input.next(), std::nullopt);
}

TEST(ViewportInputLines, AClosedDescriptorCountsAsEndOfInput) {
    // A number far above any descriptor this process opens (closing a real one
    // would let the wake-up pipe take its number).
    ViewportInputLines input(987654);
    EXPECT_EQ(input.next(), std::nullopt);
}

}  // namespace
