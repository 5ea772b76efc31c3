#include "libs/varev/audio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class AudioTest : public ::testing::Test {
protected:
    // Tests never touch a sound card; an explicit choice in the environment wins.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void TearDown() override { saudio_shutdown(); }
};

TEST_F(AudioTest, PushedFramesAreConsumedAtTheDeviceRate) {
    saudio_desc d{};
    d.sample_rate = 48000;
    d.num_channels = 2;
    d.buffer_frames = 1024;
    saudio_setup(&d);
    ASSERT_TRUE(saudio_isvalid()) << "SDL_AUDIODRIVER=dummy must provide a device";
    EXPECT_EQ(saudio_sample_rate(), 48000);
    EXPECT_EQ(saudio_channels(), 2);

    std::vector<float> block(1024 * 2, 0.25f);
    // The queue takes two device buffers and then refuses more.
    int first = saudio_push(block.data(), 1024) + saudio_push(block.data(), 1024);
    EXPECT_EQ(first, 2048);
    EXPECT_LE(saudio_expect(), 2048);

    // Keep the queue full the way the producer thread does and count what the
    // device took over one second: it must follow the sample rate, not drain
    // the queue as fast as frames arrive.
    auto start = Clock::now();
    long long pushed = 0;
    while (Clock::now() - start < std::chrono::milliseconds(1000)) {
        int want = saudio_expect();
        if (want > 0) pushed += saudio_push(block.data(), std::min(want, 1024));
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double rate = double(pushed) / seconds;
    EXPECT_GT(rate, 48000 * 0.5) << "device stalled";
    EXPECT_LT(rate, 48000 * 1.5) << "device consumed faster than its rate";
}

TEST_F(AudioTest, PushBeyondExpectIsCappedAndBadCallsAreRefused) {
    saudio_desc d{};
    d.sample_rate = 44100;
    d.num_channels = 1;
    d.buffer_frames = 256;
    saudio_setup(&d);
    ASSERT_TRUE(saudio_isvalid());
    std::vector<float> lots(100000, 0.0f);
    int taken = saudio_push(lots.data(), 100000);
    EXPECT_LE(taken, 512);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(saudio_push(nullptr, 10), 0);
    EXPECT_EQ(saudio_push(lots.data(), -5), 0);
    saudio_shutdown();
    EXPECT_FALSE(saudio_isvalid());
    EXPECT_EQ(saudio_expect(), 0);
    EXPECT_EQ(saudio_push(lots.data(), 10), 0);
}

std::atomic<int> g_pulled{0};

TEST_F(AudioTest, StreamCallbackIsPulledByTheDevice) {
    g_pulled = 0;
    saudio_desc d{};
    d.sample_rate = 48000;
    d.num_channels = 2;
    d.buffer_frames = 512;
    d.stream_cb = [](float* buffer, int frames, int channels) {
        for (int i = 0; i < frames * channels; ++i) buffer[i] = 0.0f;
        g_pulled += frames;
    };
    saudio_setup(&d);
    ASSERT_TRUE(saudio_isvalid());
    auto start = Clock::now();
    while (g_pulled.load() == 0 && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(g_pulled.load(), 0);
    EXPECT_EQ(saudio_expect(), 0); // pushing is for the push model only
}

struct LoggedLine {
    uint32_t level;
    uint32_t item;
    std::string message;
};
std::vector<LoggedLine> g_logged;

void record_line(const char*, uint32_t level, uint32_t item, const char* message, uint32_t, const char*, void*) {
    g_logged.push_back({level, item, message ? message : ""});
}

// Sets a variable for one test and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A machine without a sound device, on any machine: ALSA with an empty
// configuration knows no PCM at all. The sound library's own error lines
// (eight of them without a card) must not reach standard error; the logger's
// one line says that the program plays on without sound.
TEST(AudioWithoutDevice, OneLoggedLineAndNothingFromTheSoundLibrary) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varev-no-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path configuration = folder / "asound.conf";
    const std::filesystem::path captured_path = folder / "stderr";
    std::ofstream(configuration).flush();
    g_logged.clear();

    bool valid = false;
    {
        ScopedVariable driver("SDL_AUDIODRIVER", "alsa");
        ScopedVariable alsa("ALSA_CONFIG_PATH", configuration.string());
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int capture = ::open(captured_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(capture, 0);
        ::dup2(capture, STDERR_FILENO);
        saudio_desc d{};
        d.sample_rate = 48000;
        d.num_channels = 2;
        d.logger.func = record_line;
        saudio_setup(&d);
        valid = saudio_isvalid();
        saudio_shutdown();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(capture);
    }
    std::ifstream in(captured_path);
    const std::string captured((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);

    if (valid) GTEST_SKIP() << "a device opened without any ALSA configuration";
    EXPECT_EQ(captured, "");
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0].level, uint32_t(VAREV_LOG_ERROR));
    EXPECT_TRUE(g_logged[0].message.ends_with("; playing without sound")) << g_logged[0].message;
}

} // namespace
