// Dictation through a scripted recogniser and the manual scheduler:
// transcripts fill the prompt, 1.1 s of rest or a final result submits,
// stopping cancels the countdown, and a stopped run's late results never
// reach the prompt.

#include "apps/usd_editor/agent/intelligence_toolbar_button.hpp"
#include "apps/usd_editor/agent/tests/agent_test_support.hpp"

namespace tovel::editor {
namespace {

// Hears nothing by itself: it keeps the callbacks the controller passes to start(), and a test
// calls them to play the recogniser's part.
class ScriptedDictation final : public DictationBackend {
public:
    bool available() const override { return isAvailable; }
    bool start(Events started) override {
        ++starts;
        // Kept even when the start is set to fail, and replaced by the next start, so a test that
        // needs an older run's callbacks has to copy them first.
        events = std::move(started);
        running = startSucceeds;
        return startSucceeds;
    }
    // The callbacks stay in place, so a test could still deliver a result after the stop.
    void stop() override { running = false; }

    bool isAvailable = true;
    bool startSucceeds = true;
    bool running = false;
    // Counts calls to start(), failed ones included, which shows whether the controller got as far
    // as the recogniser.
    int starts = 0;
    Events events;
};

// Runs each test with a controller wired to the scripted recogniser and the manual scheduler, so
// time passes only when a test advances it.
class AgentDictationTest : public AgentControllerFixture {
protected:
    void SetUp() override {
        AgentControllerFixture::SetUp();
        // A submitted request ends at once only when no agent is found.
        if (systemAgentInstalled()) GTEST_SKIP() << "an agent is installed in the system folders";
        // The recogniser is shared with the controller, so the test can script it and look at it
        // while the controller uses it.
        controller_ = makeControllerWith(dictation_);
    }
    std::unique_ptr<AgentPromptController> makeControllerWith(std::shared_ptr<DictationBackend> backend) {
        AgentPromptServices services;
        // Defaults and scheduler go in as plain pointers to what the fixture owns, unlike the
        // shared recogniser.
        services.defaults = defaults_.get();
        services.scheduler = &scheduler_;
        // Only the fixture's own bin() is named here; the other two paths are empty.
        services.searchPaths = [this] { return AgentSearchPaths{"", bin().string(), ""}; };
        services.dictation = std::move(backend);
        return std::make_unique<AgentPromptController>(services);
    }
    // Needs a startRecording() that reached the recogniser first, since that is what fills events.
    void say(const std::string& text, bool isFinal = false) { dictation_->events.result(text, isFinal); }

    std::shared_ptr<ScriptedDictation> dictation_ = std::make_shared<ScriptedDictation>();
};

// Times are in nanoseconds. The first words at 0 s would submit at 1.1 s, but new words at 1.0 s
// move that to 2.1 s: at 2.0 s it still listens, and the last 0.1 s submits.
TEST_F(AgentDictationTest, TranscriptsFillThePromptAndRestSubmits) {
    controller_->startRecording(scope());
    EXPECT_EQ(controller_->phase(), Phase::listening);
    EXPECT_EQ(controller_->statusLabel(), "Listening");
    say("Paint the");
    EXPECT_EQ(controller_->prompt(), "Paint the");
    scheduler_.advance(1'000'000'000);
    say("Paint the cube red");
    scheduler_.advance(1'000'000'000);  // the countdown started again
    EXPECT_EQ(controller_->phase(), Phase::listening);
    scheduler_.advance(100'000'000);
    // Submitted: with no agent installed it ends at once.
    EXPECT_EQ(controller_->statusLabel(), "Codex is not installed");
    // Submitting also stops the recogniser.
    EXPECT_FALSE(dictation_->running);
}

TEST_F(AgentDictationTest, AFinalResultSubmitsAtOnceUnlessBlank) {
    controller_->startRecording(scope());
    // A blank final result neither submits nor ends the run, so the next one is still heard.
    say("   ", true);
    EXPECT_EQ(controller_->phase(), Phase::listening);
    EXPECT_TRUE(dictation_->running);
    say("Make it blue", true);
    // The scheduler was never advanced, so a final result does not wait for the countdown.
    EXPECT_EQ(controller_->statusLabel(), "Codex is not installed");
    EXPECT_EQ(controller_->prompt(), "Make it blue");
}

// Takes the three ways to call off a countdown in turn, each after words that started one, and
// then lets at least the full 1.1 s pass.
TEST_F(AgentDictationTest, BlankPartialsTypingAndStoppingCancelTheCountdown) {
    controller_->startRecording(scope());
    say("Rotate the cube");
    // The blank partial cancels the countdown outright; merely starting it again would have
    // submitted within the 2 s below.
    say("  ");
    scheduler_.advance(2'000'000'000);
    EXPECT_EQ(controller_->phase(), Phase::listening);
    say("Rotate the cube");
    controller_->setPrompt("Rotate the cube twice");  // typed over meanwhile
    scheduler_.advance(1'100'000'000);
    EXPECT_EQ(controller_->phase(), Phase::listening);
    say("Rotate the cube");
    controller_->stopRecording(false);
    EXPECT_EQ(controller_->phase(), Phase::idle);
    EXPECT_EQ(controller_->statusLabel(), "");
    EXPECT_FALSE(dictation_->running);
    // Far beyond the 1.1 s: a countdown that outlived the stop would have submitted and changed
    // the phase.
    scheduler_.advance(5'000'000'000);
    EXPECT_EQ(controller_->phase(), Phase::idle);
    controller_->stopRecording(false);  // twice is harmless
    // Stopping ends the listening but keeps the words already in the prompt.
    EXPECT_EQ(controller_->prompt(), "Rotate the cube");
}

TEST_F(AgentDictationTest, AnOldRunsLateResultsAreDropped) {
    controller_->startRecording(scope());
    // Copied before the second start overwrites it, to act as a recogniser that answers too late.
    const DictationBackend::Events first = dictation_->events;
    controller_->startRecording(scope());
    EXPECT_EQ(dictation_->starts, 2);
    // A final result is the strictest case: if it were accepted it would fill the prompt and
    // submit at once. The late error would likewise turn the phase to failed.
    first.result("from the first run", true);
    first.error();
    EXPECT_EQ(controller_->prompt(), "");
    EXPECT_EQ(controller_->phase(), Phase::listening);
    say("from the second");
    EXPECT_EQ(controller_->prompt(), "from the second");
    controller_->cancel(scope());
    EXPECT_EQ(controller_->phase(), Phase::idle);
    // Cancelling leaves a "Stopped" status, where stopRecording(false) leaves it empty.
    EXPECT_EQ(controller_->statusLabel(), "Stopped");
}

// Each failure is followed by another start without any reset, so a failed phase must not block
// the next attempt.
TEST_F(AgentDictationTest, Failures) {
    controller_->startRecording(scope());
    dictation_->events.error();
    EXPECT_EQ(controller_->phase(), Phase::failed);
    EXPECT_EQ(controller_->statusLabel(), "Could not hear that");
    EXPECT_EQ(controller_->permissionMessage(), "Try again, or type the request.");
    dictation_->startSucceeds = false;
    controller_->startRecording(scope());
    EXPECT_EQ(controller_->statusLabel(), "Microphone unavailable");
    EXPECT_EQ(controller_->permissionMessage(), "Vorn could not start microphone capture.");
    // Availability is asked before start(), so this attempt does not raise the count of starts.
    dictation_->isAvailable = false;
    controller_->startRecording(scope());
    EXPECT_EQ(controller_->statusLabel(), "Speech recognition unavailable");
    // While an agent runs, starting changes nothing.
    installAgent("codex");
    submit("progress");
    ASSERT_EQ(controller_->phase(), Phase::running);
    dictation_->isAvailable = true;
    controller_->startRecording(scope());
    EXPECT_EQ(controller_->phase(), Phase::running);
    // Two starts in all: the one that met an error and the one that failed. Neither the
    // unavailable recogniser nor the attempt during a run adds to them.
    EXPECT_EQ(dictation_->starts, 2);
    controller_->cancel(scope());
    // Waits for the cancelled run to end before the fixture is taken down.
    ASSERT_TRUE(waitForEnd());
}

// Clicks the button both ways, then changes the controller directly, to show that the texts follow
// the controller and not the click.
TEST_F(AgentDictationTest, TheIntelligenceButtonTogglesTheBarAndHidingItEndsDictation) {
    IntelligenceToolbarButton button(*controller_);
    EXPECT_EQ(button.text(), "Show Intelligence");
    EXPECT_EQ(button.toolTip(), "Show Vorn Intelligence");
    EXPECT_EQ(button.accessibleName(), "Vorn Intelligence");
    EXPECT_EQ(button.property("symbol").toString(), "sparkles");
    button.click();
    EXPECT_TRUE(controller_->isVisible());
    EXPECT_EQ(button.text(), "Hide Intelligence");
    EXPECT_EQ(button.toolTip(), "Hide Vorn Intelligence");

    controller_->startRecording(scope());
    ASSERT_EQ(controller_->phase(), Phase::listening);
    button.click();
    EXPECT_FALSE(controller_->isVisible());
    // Only the end of listening is checked here, not which phase follows.
    EXPECT_NE(controller_->phase(), Phase::listening);
    EXPECT_FALSE(dictation_->running);
    EXPECT_EQ(button.text(), "Show Intelligence");

    // Shown elsewhere (the menu, a test), the button follows.
    controller_->setVisible(true);
    EXPECT_EQ(button.text(), "Hide Intelligence");
    controller_->setVisible(false);
    EXPECT_EQ(button.text(), "Show Intelligence");
}

}  // namespace
}  // namespace tovel::editor
