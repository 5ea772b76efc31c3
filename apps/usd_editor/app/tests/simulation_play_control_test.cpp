/*
 * Clicks the toolbar's play control in a real editor window and compares each click with the
 * simulation snapshot in the model, which holds state, reset flag and command serial. Buttons are
 * found by their symbol, and the set shown changes with the state, so tests look a button up again
 * after a command. The serial is what tells a press that issued a command from one that did
 * nothing, as an issued command raises it by one.
 */
#include "apps/usd_editor/app/toolbar/simulation_play_control.hpp"

#include <gtest/gtest.h>

#include <QToolButton>

#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

class SimulationPlayControlTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        showContent(1400, 900);
    }
    EditorSimulationPlayControl& control() { return view_->toolbar().playControl(); }
    EditorSimulationPresentationState& simulation() { return model_->simulationPresentation(); }
    QStringList symbols() {
        QStringList shown;
        for (QToolButton* button : control().buttons()) shown << symbolOf(*button);
        return shown;
    }
    // Null when the current state shows no button with that symbol, which a test can assert on
    // before using the result.
    QToolButton* button(const QString& symbol) {
        for (QToolButton* candidate : control().buttons()) {
            if (symbolOf(*candidate) == symbol) return candidate;
        }
        return nullptr;
    }
    // A failed assertion here leaves only this helper, so the test that called it goes on to its
    // own checks.
    void press(const QString& symbol) {
        QToolButton* target = button(symbol);
        ASSERT_NE(target, nullptr) << symbol.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }
    void expectSnapshot(EditorSimulationState state, bool reset, std::uint64_t serial) {
        EXPECT_EQ(simulation().snapshot().state, state);
        EXPECT_EQ(simulation().snapshot().reset, reset);
        EXPECT_EQ(simulation().snapshot().commandSerial, serial);
    }
};

TEST_F(SimulationPlayControlTest, StoppedShowsOnlyPlayWhichPlaysFromTheAuthoredScene) {
    EXPECT_EQ(symbols(), QStringList{"play.fill"});
    EXPECT_EQ(button("play.fill")->toolTip(), "Play simulation");
    press("play.fill");
    expectSnapshot(EditorSimulationState::playing, true, 1);
    EXPECT_EQ(symbols(), (QStringList{"stop.fill", "pause.fill", "arrow.clockwise"}));
    EXPECT_EQ(button("stop.fill")->toolTip(), "Stop and return to authoring state");
    EXPECT_EQ(button("pause.fill")->toolTip(), "Pause simulation");
    EXPECT_EQ(button("arrow.clockwise")->toolTip(), "Restart simulation");
}

TEST_F(SimulationPlayControlTest, PauseResumeRestartAndStopEachIssueOneCommand) {
    // This direct command takes serial 1, so the four presses below account for serials 2 to 5.
    simulation().issue(EditorSimulationState::playing, true);
    press("pause.fill");
    expectSnapshot(EditorSimulationState::paused, false, 2);
    ASSERT_NE(button("play.fill"), nullptr);
    EXPECT_EQ(button("play.fill")->toolTip(), "Resume simulation");
    press("play.fill");
    expectSnapshot(EditorSimulationState::playing, false, 3);
    // Restarting while playing issues playing with a reset again.
    press("arrow.clockwise");
    expectSnapshot(EditorSimulationState::playing, true, 4);
    press("stop.fill");
    expectSnapshot(EditorSimulationState::stopped, true, 5);
}

TEST_F(SimulationPlayControlTest, ActionsReadTheStateAgainWhenPressed) {
    simulation().issue(EditorSimulationState::playing, true);
    QToolButton* pause = button("pause.fill");
    QToolButton* stop = button("stop.fill");
    QToolButton* restart = button("arrow.clockwise");
    // The state changes elsewhere; the buttons drawn before are pressed.
    const QSignalBlocker blocker(&simulation());
    // With the signals blocked the control is not told of the change, so the three buttons fetched
    // above stay in place although the state no longer matches them.
    simulation().issue(EditorSimulationState::paused, false);
    QTest::mouseClick(pause, Qt::LeftButton);
    // Serial 2 belongs to the direct command above: pressing pause while already paused added
    // none.
    expectSnapshot(EditorSimulationState::paused, false, 2);
    simulation().issue(EditorSimulationState::stopped, true);
    QTest::mouseClick(stop, Qt::LeftButton);
    QTest::mouseClick(restart, Qt::LeftButton);
    // Serial 3 is again the direct command: neither stop nor restart issues anything once the
    // state is stopped.
    expectSnapshot(EditorSimulationState::stopped, true, 3);
    // A held-back request makes stop issue even when stopped, and is dropped.
    model_->setDeferredEditorSimulationPlaying(true);
    QTest::mouseClick(stop, Qt::LeftButton);
    expectSnapshot(EditorSimulationState::stopped, true, 4);
    EXPECT_FALSE(model_->deferredEditorSimulationPlaying());
}

TEST_F(SimulationPlayControlTest, PlayFlushesAPendingEditFirstWithoutWaiting) {
    std::vector<std::string> calls;
    bool pending = true;
    view_->hooks().editQueue.editsPending = [&pending] { return pending; };
    view_->hooks().editQueue.submitNextOperation = [&] {
        // The serial is recorded at the moment of submitting: 0 means the edit went out before the
        // play command raised it to 1.
        calls.push_back("submit serial=" + std::to_string(simulation().snapshot().commandSerial));
    };
    model_->setDeferredEditorSimulationPlaying(false);
    press("play.fill");
    EXPECT_EQ(calls, std::vector<std::string>{"submit serial=0"});
    // The edit still counts as pending here, so play was issued without waiting for it to finish.
    expectSnapshot(EditorSimulationState::playing, true, 1);
    EXPECT_FALSE(model_->deferredEditorSimulationPlaying());
    pending = false;
    press("arrow.clockwise");
    press("pause.fill");
    press("play.fill");
    // Three more presses with nothing pending submit nothing, so the one call from the first press
    // remains.
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace tovel::editor
