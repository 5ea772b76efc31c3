// The bar on the offscreen platform over a real controller whose agent is
// the stand-in script: typing and Return start it, the spinner and progress
// text follow it, "Stop" replaces the send control while it runs, the width
// follows focus and the request, the agent menu picks provider and model,
// "Result" opens the popover, and Escape drops focus.

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "apps/usd_editor/agent/agent_bar_motion.hpp"
#include "apps/usd_editor/agent/agent_prompt_bar.hpp"
#include "apps/usd_editor/agent/agent_result_popover.hpp"
#include "apps/usd_editor/agent/agent_status_indicator.hpp"
#include "apps/usd_editor/agent/tests/agent_test_support.hpp"

namespace tovel::editor {
namespace {

class AgentPromptBarTest : public AgentControllerFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because the bar is built on its controller.
        AgentControllerFixture::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->resize(900, 600);
        // The parent widget owns the bar, so bar_ is a plain pointer that is valid only while
        // host_ lives.
        bar_ = new AgentPromptBar(*controller_, [] { return scope(); }, host_.get());
        bar_->setGeometry(0, 0, 520, 120);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    }
    void TearDown() override {
        // Deletes the bar along with its window before the base fixture takes down what the bar
        // refers to.
        host_.reset();
        AgentControllerFixture::TearDown();
    }
    void type(const QString& text) {
        bar_->promptField().setFocus();
        QTest::keyClicks(&bar_->promptField(), text);
    }
    // Both conditions are needed. The spring overshoots, so the width can pass through its target
    // while still moving, and an animation that has not begun is stopped too.
    bool widthSettles(int width) {
        return waitFor([&] {
            return bar_->widthAnimation().state() == QAbstractAnimation::Stopped && bar_->sizeHint().width() == width;
        });
    }
    QAction* menuItem(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) return action;
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }

    std::unique_ptr<QWidget> host_;
    AgentPromptBar* bar_ = nullptr;
};

TEST_F(AgentPromptBarTest, WidensOnFocusAndRefusesABlankRequest) {
    EXPECT_EQ(bar_->sizeHint().width(), AgentPromptBar::kNarrowWidth);
    EXPECT_EQ(bar_->promptField().placeholderText(), "Ask Vorn to change the scene");
    // Asks whether the row would show within the bar, so the answer does not depend on the window
    // around it.
    EXPECT_FALSE(bar_->statusRow().isVisibleTo(bar_));
    bar_->promptField().setFocus();
    EXPECT_EQ(bar_->targetWidth(), AgentPromptBar::kWideWidth);
    EXPECT_TRUE(widthSettles(AgentPromptBar::kWideWidth));
    // Two spaces are text but not a request: the send control stays off and Return leaves the
    // controller idle.
    QTest::keyClicks(&bar_->promptField(), "  ");
    EXPECT_FALSE(bar_->sendButton().isEnabled());
    QTest::keyClick(&bar_->promptField(), Qt::Key_Return);
    EXPECT_EQ(controller_->phase(), Phase::idle);
    // Escape in the focused field only drops the focus.
    QTest::keyClick(&bar_->promptField(), Qt::Key_Escape);
    EXPECT_FALSE(bar_->promptField().hasFocus());
    // Escape must leave the typed text alone; only the focus goes.
    EXPECT_EQ(controller_->prompt(), "  ");
    // A prompt of spaces still counts as under way.
    EXPECT_EQ(bar_->targetWidth(), AgentPromptBar::kWideWidth);
    // The focus is already gone, so the prompt is the last thing holding the bar wide. Once it is
    // empty the bar narrows.
    bar_->promptField().clear();
    controller_->setPrompt("");
    EXPECT_TRUE(widthSettles(AgentPromptBar::kNarrowWidth));
}

TEST_F(AgentPromptBarTest, TheMenuPicksProviderAndModel) {
    EXPECT_EQ(bar_->agentMenuButton().toolTip(), "Choose local agent and model");
    QStringList models;
    for (QAction* action : bar_->modelMenu().actions()) models << action->text();
    EXPECT_EQ(models, (QStringList{"GPT-5.3 Codex Spark", "GPT-5.3 Codex"}));
    menuItem(bar_->modelMenu(), "GPT-5.3 Codex")->trigger();
    // The menu shows titles while the controller keeps identifiers, so both sides are compared.
    EXPECT_EQ(controller_->model(), "gpt-5.3-codex");
    EXPECT_TRUE(menuItem(bar_->modelMenu(), "GPT-5.3 Codex")->isChecked());
    menuItem(bar_->providerMenu(), "Claude")->trigger();
    EXPECT_EQ(controller_->provider(), VornAgentProvider::claude);
    // Changing the provider also replaces the model, since the earlier one belongs to Codex.
    EXPECT_EQ(controller_->model(), "sonnet");
    models.clear();
    // Read anew after the switch, because the model menu now lists the other provider's entries.
    for (QAction* action : bar_->modelMenu().actions()) models << action->text();
    EXPECT_EQ(models, (QStringList{"Claude Sonnet", "Claude Opus"}));
    EXPECT_TRUE(menuItem(bar_->modelMenu(), "Claude Sonnet")->isChecked());
    menuItem(bar_->modelMenu(), "Claude Opus")->trigger();
    // The pick is also written to the stored defaults, by its identifier.
    EXPECT_EQ(defaults_->text("vorn.agentPrompt.model"), "opus");
}

TEST_F(AgentPromptBarTest, RunsFollowsAndStopsTheAgent) {
    // Has to come before Return: without a program to run, the request would end at once as not
    // installed.
    installAgent("codex");
    type("progress");
    EXPECT_TRUE(bar_->sendButton().isEnabled());
    QTest::keyClick(&bar_->promptField(), Qt::Key_Return);
    // No waiting here: the phase and the controls switch during the key press itself.
    EXPECT_EQ(controller_->phase(), Phase::running);
    EXPECT_TRUE(bar_->statusRow().isVisibleTo(bar_));
    EXPECT_EQ(bar_->indicator().mode(), AgentStatusIndicator::Mode::spinner);
    EXPECT_TRUE(bar_->stopButton().isVisibleTo(bar_));
    EXPECT_FALSE(bar_->sendButton().isVisibleTo(bar_));
    EXPECT_FALSE(bar_->dictateButton().isVisibleTo(bar_));
    EXPECT_EQ(bar_->stopButton().toolTip(), "Stop agent");
    EXPECT_TRUE(bar_->isPulsing());
    // This text comes from the running agent, so it arrives only after some events have been
    // handled.
    ASSERT_TRUE(waitFor([this] { return bar_->statusLabel().text() == "Looking at the scene"; }));
    QTest::mouseClick(&bar_->stopButton(), Qt::LeftButton);
    // The click is acknowledged at once, but the agent ends later. "Stopped" may appear only after
    // that end.
    EXPECT_EQ(bar_->statusLabel().text(), "Stopping");
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(bar_->statusLabel().text(), "Stopped");
    // A stopped run is shown as needing attention, not as completed, and offers no result.
    EXPECT_EQ(bar_->indicator().mode(), AgentStatusIndicator::Mode::attention);
    EXPECT_FALSE(bar_->isPulsing());
    EXPECT_TRUE(bar_->sendButton().isVisibleTo(bar_));
    EXPECT_EQ(bar_->dictateButton().toolTip(), "Dictate request");
    EXPECT_FALSE(bar_->resultButton().isVisibleTo(bar_));
    EXPECT_TRUE(groupGone());
}

TEST_F(AgentPromptBarTest, AFinishedRunOpensItsResult) {
    installAgent("codex");
    type("finish");
    QTest::mouseClick(&bar_->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(bar_->statusLabel().text(), "Changes completed");
    EXPECT_EQ(bar_->indicator().mode(), AgentStatusIndicator::Mode::completed);
    ASSERT_TRUE(bar_->resultButton().isVisibleTo(bar_));
    AgentResultPopover& popover = bar_->resultPopover();
    // The popover opens by itself when the run completes; "Result" has not been clicked yet.
    ASSERT_TRUE(waitFor([&] { return popover.isVisible(); }));
    EXPECT_EQ(popover.width(), 330);
    EXPECT_EQ(popover.summaryLabel().text(), "Painted the cube red");
    EXPECT_EQ(popover.validationLabel().text(), "Validation passed");
    EXPECT_EQ(popover.workspaceLabel().text(), "main");
    EXPECT_TRUE(popover.openWorkspaceButton().isVisibleTo(&popover));
    EXPECT_FALSE(popover.openWorkspaceButton().isEnabled());
    popover.hide();
    // Hiding the popover has to reach the controller. If its flag stayed set, the click below
    // would have nothing to change.
    EXPECT_FALSE(controller_->showsResultPopover());
    QTest::mouseClick(&bar_->resultButton(), Qt::LeftButton);
    EXPECT_TRUE(controller_->showsResultPopover());
    EXPECT_TRUE(waitFor([&] { return popover.isVisible(); }));
}

TEST_F(AgentPromptBarTest, NotInstalledExplainsInRed) {
    if (systemAgentInstalled()) GTEST_SKIP() << "an agent is installed in the system folders";
    type("Paint the cube red");
    QTest::keyClick(&bar_->promptField(), Qt::Key_Return);
    // Checked without waiting, since a missing program is found before anything is started.
    EXPECT_EQ(bar_->statusLabel().text(), "Codex is not installed");
    EXPECT_TRUE(bar_->permissionLine().isVisibleTo(bar_));
    EXPECT_EQ(bar_->permissionLine().text(), "Install and sign in to Codex, then try the Vorn prompt bar again.");
    EXPECT_EQ(bar_->permissionLine().palette().color(QPalette::WindowText), QColor(220, 53, 47));
    EXPECT_EQ(bar_->indicator().mode(), AgentStatusIndicator::Mode::attention);
}

// The motion is checked by its curves and the animations' set-up, not by frames.
TEST_F(AgentPromptBarTest, TheWidthSpringsAndTheRunningBarBreathes) {
    const QEasingCurve spring = bar_->widthAnimation().easingCurve();
    EXPECT_EQ(spring.type(), QEasingCurve::Custom);
    EXPECT_EQ(bar_->widthAnimation().duration(), agent_bar_motion::kWidthMilliseconds);
    EXPECT_EQ(spring.valueForProgress(0.0), 0.0);
    EXPECT_EQ(spring.valueForProgress(1.0), 1.0);
    // A response of 0.22 s: most of the way by then, the small overshoot of
    // a 0.85 damping fraction after it, and settled before the end.
    const double at022 = spring.valueForProgress(0.22 * 1000.0 / agent_bar_motion::kWidthMilliseconds);
    EXPECT_GT(at022, 0.97);
    double peak = 0.0;
    double previous = 0.0;
    // Turns false at the first fall and stays so. From then on each sample may not rise above the
    // one before, apart from rounding.
    bool rising = true;
    for (int step = 1; step <= 100; ++step) {
        const double value = spring.valueForProgress(step / 100.0);
        if (rising && value < previous) rising = false;
        // No wobble back up once it turned: a single overshoot.
        if (!rising) {
            EXPECT_LE(value, previous + 1e-12) << step;
        }
        peak = std::max(peak, value);
        previous = value;
    }
    // For a damping fraction of 0.85 the overshoot is exp(-0.85π / √(1 - 0.85²)), about 0.006. The
    // peak is then near 1.006, within both bounds.
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.01);
    // The curve must be this close shortly before the end, or the bar would jump when it reaches
    // exactly 1.0.
    EXPECT_NEAR(spring.valueForProgress(0.99), 1.0, 1e-3);

    const QVariantAnimation& pulse = bar_->pulseAnimation();
    // One loop holds the way down and the way back, 850 ms each, and -1 repeats it without end.
    EXPECT_EQ(pulse.duration(), 2 * 850);
    EXPECT_EQ(pulse.loopCount(), -1);
    EXPECT_EQ(pulse.startValue().toDouble(), 1.0);
    // The end value is reached in the middle of the loop, because the curve peaks there. The value
    // is 1 - 0.18 times the curve: 0.91 at a quarter, 0.82 at the half and 1.0 again at the end,
    // so the next loop starts without a jump.
    EXPECT_EQ(pulse.endValue().toDouble(), 0.82);
    const QEasingCurve breath = pulse.easingCurve();
    // Full, 0.82 at the middle, full again; still at both turns (ease in and out).
    EXPECT_EQ(breath.valueForProgress(0.0), 0.0);
    EXPECT_DOUBLE_EQ(breath.valueForProgress(0.5), 1.0);
    EXPECT_NEAR(breath.valueForProgress(1.0), 0.0, 1e-12);
    EXPECT_NEAR(breath.valueForProgress(0.25), 0.5, 1e-12);
    // Below a straight line at the start and almost flat before the middle: this is the slow start
    // and the slow turn. The last check adds that the way back mirrors the way down.
    EXPECT_LT(breath.valueForProgress(0.01), 0.01);
    EXPECT_GT(breath.valueForProgress(0.49), 0.99);
    EXPECT_DOUBLE_EQ(breath.valueForProgress(0.3), breath.valueForProgress(0.7));
}

TEST(AgentValidationTextTest, AReceiptCountsAsValidation) {
    for (const char* status : {"passed", "validated", "completed"}) {
        EXPECT_EQ(agentValidationText(status), "Validation passed") << status;
    }
    // The comparison is exact, so "Passed" with a capital needs review, as does an empty status.
    for (const char* status : {"", "failed", "Passed"}) EXPECT_EQ(agentValidationText(status), "Needs review") << status;
}

}  // namespace
}  // namespace tovel::editor
