/*
 * Runs WindowScreenshot on the fixture's scheduler rather than real time and checks when
 * window.png is written. Nothing is taken until a document is published; after that a reported
 * viewport frame triggers the picture, or ten seconds on the scheduler if no frame comes. The
 * fixture directs the output through an environment variable to a folder under its own, where both
 * tests look for the file.
 */
#include "apps/usd_editor/app/window/window_screenshot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

class WindowScreenshotTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        shots_ = folder_.path() / "shots";
        ::setenv("TOVEL_EDITOR_SCREENSHOTS", shots_.c_str(), 1);
        showContent(1400, 900);
    }
    // The variable belongs to the whole process, so it is removed here before another test can
    // inherit it.
    void TearDown() override {
        ::unsetenv("TOVEL_EDITOR_SCREENSHOTS");
        WindowFixture::TearDown();
    }
    void publishDocument() {
        model_->clientDocument().publish(std::make_shared<EditorClientDocumentSnapshot>(), true, false);
    }
    std::filesystem::path shots_;
};

TEST_F(WindowScreenshotTest, TakenTenSecondsAfterTheDocumentWithoutAFrame) {
    WindowScreenshot screenshot(*view_, *model_, nullptr);
    scheduler_.advance(20'000'000'000);
    EXPECT_FALSE(screenshot.taken());  // no document yet
    publishDocument();
    // The wait counts from the publish, not from construction: the 20 s above do not shorten it.
    // 9,999,000,000 ns is 1 ms short, and the next 1,000,000 ns complete the ten seconds.
    scheduler_.advance(9'999'000'000);
    EXPECT_FALSE(screenshot.taken());
    scheduler_.advance(1'000'000);
    EXPECT_TRUE(screenshot.taken());
    EXPECT_GT(std::filesystem::file_size(shots_ / "window.png"), 0u);
    EXPECT_EQ(log_.linesStartingWith("Tovel editor screenshot: "),
              std::vector<std::string>{"Tovel editor screenshot: saved window.png"});
    // Only one picture: a later frame takes none.
    std::filesystem::remove(shots_ / "window.png");
    screenshot.noteViewportFrameShown();
    EXPECT_FALSE(std::filesystem::exists(shots_ / "window.png"));
}

TEST_F(WindowScreenshotTest, TakenAtTheFirstFrameOnceTheDocumentIsThere) {
    WindowScreenshot screenshot(*view_, *model_, nullptr);
    screenshot.noteViewportFrameShown();
    EXPECT_FALSE(screenshot.taken());
    // The frame reported earlier is remembered, so publishing alone takes the picture; the
    // scheduler is never advanced here.
    publishDocument();
    EXPECT_TRUE(screenshot.taken());
    EXPECT_TRUE(std::filesystem::exists(shots_ / "window.png"));
    // No temporary file is left beside the picture.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shots_), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace tovel::editor
