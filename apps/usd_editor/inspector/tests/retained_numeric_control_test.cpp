// The retained numeric control offscreen, driven by keys and the mouse:
// previews at most once per event-loop turn, one commit per interaction,
// and a caller's refresh that never disturbs an interaction.

#include <gtest/gtest.h>

#include <cmath>

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/inspector/material_scalar_slider.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/inspector/tests/slider_points.hpp"

namespace tovel::editor {
namespace {

class RetainedNumericControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApplication();
        window_ = std::make_unique<QWidget>();
        window_->resize(320, 40);
        control_ = new RetainedNumericControlView(window_.get());
        control_->resize(300, 24);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void configure(const std::string& value, std::optional<InspectorSliderSpec> spec) {
        control_->configure(
            value, spec, "", [this](const std::string& text) { previews_.push_back(text); },
            [this](const std::string& text) { commits_.push_back(text); });
    }
    QPoint handleAt(int position) { return sliderHandleCenter(*control_->slider(), position); }
    void focusField() {
        control_->field()->setFocus();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window_;
    RetainedNumericControlView* control_ = nullptr;
    std::vector<std::string> previews_;
    std::vector<std::string> commits_;
};

TEST_F(RetainedNumericControlTest, TypingPreviewsOncePerTurnAndReturnCommitsOnce) {
    configure("1", std::nullopt);
    focusField();
    control_->field()->selectAll();
    QTest::keyClicks(control_->field(), "12");
    // Both keystrokes fell in one turn: nothing delivered yet, then only "12".
    EXPECT_TRUE(previews_.empty());
    QTest::keyClick(control_->field(), Qt::Key_Return);
    EXPECT_EQ(previews_, (std::vector<std::string>{"12"}));
    EXPECT_EQ(commits_, (std::vector<std::string>{"12"}));
    // The task posted during typing finds nothing left.
    QCoreApplication::processEvents();
    EXPECT_EQ(previews_.size(), 1u);
    // Return again without an edit: an end without a begin.
    QTest::keyClick(control_->field(), Qt::Key_Return);
    EXPECT_EQ(commits_.size(), 1u);
}

TEST_F(RetainedNumericControlTest, EquivalentTextRefusedKeysAndTabCommitNothing) {
    configure("0.5", std::nullopt);
    focusField();
    control_->field()->selectAll();
    QTest::keyClicks(control_->field(), "0.50000001");
    QTest::keyClick(control_->field(), Qt::Key_Tab);
    EXPECT_TRUE(commits_.empty());
    // A letter is refused by the validator: the text stays a number.
    focusField();
    control_->field()->selectAll();
    QTest::keyClicks(control_->field(), "0.5000002x");
    EXPECT_EQ(control_->field()->text(), "0.5000002");
    QTest::keyClick(control_->field(), Qt::Key_Return);
    EXPECT_EQ(commits_, (std::vector<std::string>{"0.5000002"}));
}

TEST_F(RetainedNumericControlTest, ACallerRefreshDuringTypingKeepsTheTypedText) {
    configure("1", std::nullopt);
    focusField();
    control_->field()->selectAll();
    QTest::keyClicks(control_->field(), "7");
    configure("2", std::nullopt);
    EXPECT_EQ(control_->field()->text(), "7");
    QTest::keyClick(control_->field(), Qt::Key_Return);
    EXPECT_EQ(commits_, (std::vector<std::string>{"7"}));
    configure("7", std::nullopt);
    EXPECT_EQ(control_->field()->text(), "7");
    configure("9", std::nullopt);
    EXPECT_EQ(control_->field()->text(), "9");
}

TEST_F(RetainedNumericControlTest, ANarrowFieldShowsTheStartOfALongValue) {
    control_->resize(48, 24);
    configure("0.0457977", std::nullopt);
    // The caret decides which part of the text the field scrolls into view.
    EXPECT_EQ(control_->field()->cursorPosition(), 0);
    configure("-12.3456789", std::nullopt);
    EXPECT_EQ(control_->field()->cursorPosition(), 0);
    // While the user types, the caret stays where the typing left it.
    focusField();
    control_->field()->end(false);
    QTest::keyClicks(control_->field(), "1");
    configure("3", std::nullopt);
    EXPECT_EQ(control_->field()->text(), "-12.34567891");
    EXPECT_EQ(control_->field()->cursorPosition(), control_->field()->text().size());
    // The value committed and shown again is left as the user left it.
    QTest::keyClick(control_->field(), Qt::Key_Return);
    configure("-12.34567891", std::nullopt);
    EXPECT_EQ(control_->field()->cursorPosition(), control_->field()->text().size());
}

TEST_F(RetainedNumericControlTest, ASliderDragPreviewsAndCommitsOnceOnRelease) {
    configure("0.5", InspectorSliderSpec{0, 1, 0.25});
    QSlider& slider = *control_->slider();
    ASSERT_TRUE(slider.isVisible());
    ASSERT_EQ(slider.maximum(), 4);
    EXPECT_EQ(slider.value(), 2);
    QTest::mousePress(&slider, Qt::LeftButton, {}, handleAt(2));
    EXPECT_TRUE(control_->trackingSlider());
    QTest::mouseMove(&slider, handleAt(4));
    QCoreApplication::processEvents();
    EXPECT_EQ(control_->field()->text(), "1");
    EXPECT_FALSE(previews_.empty());
    EXPECT_TRUE(commits_.empty());
    // A caller refresh mid-drag leaves the knob to the user.
    configure("0.5", InspectorSliderSpec{0, 1, 0.25});
    EXPECT_EQ(control_->field()->text(), "1");
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, handleAt(4));
    EXPECT_EQ(commits_, (std::vector<std::string>{"1"}));
    EXPECT_EQ(previews_.back(), "1");

    // Out and back before release: previews, no commit.
    configure("1", InspectorSliderSpec{0, 1, 0.25});
    QTest::mousePress(&slider, Qt::LeftButton, {}, handleAt(4));
    QTest::mouseMove(&slider, handleAt(1));
    QTest::mouseMove(&slider, handleAt(4));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, handleAt(4));
    EXPECT_EQ(commits_.size(), 1u);
}

TEST_F(RetainedNumericControlTest, KeyboardStepsCommitEachChangeAtOnce) {
    configure("0.5", InspectorSliderSpec{0, 1, 0.25});
    control_->slider()->setFocus();
    QTest::keyClick(control_->slider(), Qt::Key_Right);
    QTest::keyClick(control_->slider(), Qt::Key_Right);
    QTest::keyClick(control_->slider(), Qt::Key_Right);  // at the end: no change, no commit
    EXPECT_EQ(commits_, (std::vector<std::string>{"0.75", "1"}));
    EXPECT_EQ(previews_, (std::vector<std::string>{"0.75", "1"}));
}

TEST_F(RetainedNumericControlTest, SpecsAppearAndGoAndHugeRangesStayFinite) {
    configure("3", std::nullopt);
    EXPECT_FALSE(control_->slider()->isVisible());
    configure("3", InspectorSliderSpec{0, 20, 0.05});
    EXPECT_TRUE(control_->slider()->isVisible());
    EXPECT_EQ(control_->field()->width(), 72);
    EXPECT_EQ(control_->slider()->maximum(), 400);
    EXPECT_EQ(control_->slider()->value(), 60);
    // "1e999" puts the knob at the start; "abc" leaves it.
    configure("1e999", InspectorSliderSpec{0, 20, 0.05});
    EXPECT_EQ(control_->slider()->value(), 0);
    configure("abc", InspectorSliderSpec{0, 20, 0.05});
    EXPECT_EQ(control_->slider()->value(), 0);

    configure("0", InspectorSliderSpec{-1e308, 1e308, 1e-300});
    EXPECT_EQ(control_->slider()->maximum(), 1'000'000);
    EXPECT_EQ(control_->slider()->value(), 500'000);
    control_->slider()->setFocus();
    QTest::keyClick(control_->slider(), Qt::Key_Right);
    ASSERT_EQ(commits_.size(), 1u);
    const std::optional<double> committed = parseStrictNumber(commits_.front());
    ASSERT_TRUE(committed);
    EXPECT_TRUE(std::isfinite(*committed)) << commits_.front();
}

TEST(MaterialScalarSlider, ShowsTheClampedValueAndPassesOnlyFiniteTypedNumbers) {
    const struct {
        double value;
        const char* shown;
    } shown[] = {{1.7, "1.00"}, {-0.5, "0.00"}, {0.333, "0.33"}, {INFINITY, "1.00"}, {NAN, "0.00"}};
    for (const auto& c : shown) EXPECT_EQ(materialSliderText(c.value), c.shown) << c.value;

    widgetTestApplication();
    QWidget window;
    window.resize(320, 40);
    auto* slider = new MaterialScalarSlider(&window);
    slider->resize(300, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<double> previews;
    std::vector<double> commits;
    slider->configure(
        0.5, [&](double value) { previews.push_back(value); }, [&](double value) { commits.push_back(value); });
    QLineEdit& field = *slider->control()->field();
    EXPECT_EQ(field.text(), "0.50");
    ASSERT_TRUE(slider->control()->slider()->isVisibleTo(&window));

    const struct {
        const char* typed;
        std::vector<double> committed;
    } typed[] = {
        {"1.5", {1.5}},      // passed on as typed, above the slider's end
        {"0.333", {0.333}},  // not rounded to the step
        {"1e999", {}},       // not finite: neither previewed nor committed
        {"-", {}},
    };
    for (const auto& c : typed) {
        previews.clear();
        commits.clear();
        field.setFocus();
        field.selectAll();
        QTest::keyClicks(&field, c.typed);
        QTest::keyClick(&field, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(commits, c.committed) << c.typed;
        for (double preview : previews) EXPECT_TRUE(std::isfinite(preview)) << c.typed;
    }
}

}  // namespace
}  // namespace tovel::editor
