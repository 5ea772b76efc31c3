/*
 * Sends key presses to the editor view, to widgets inside it and to a separate window, and checks
 * which of them change the transform tool, frame the camera, select all or delete. Tool and
 * framing results are read from the viewport controls in the model, while select-all and delete
 * are hooks that only count their calls. What a key does depends on its modifiers, on the widget
 * that has the focus and on whether the view is visible. The last test skips event delivery and
 * asks the hotkey class directly.
 */
#include "apps/usd_editor/app/hotkeys/transform_tool_hotkeys.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

class TransformToolHotkeysTest : public WindowFixture {
protected:
    // The base SetUp has to run first, as the hooks are set on the view it provides.
    void SetUp() override {
        WindowFixture::SetUp();
        view_->hooks().selectAllScenePrims = [this] { ++selectAlls_; };
        view_->hooks().deleteSelectedPrims = [this] { ++deletes_; };
        showContent(1400, 900);
    }
    EditorTransformTool tool() { return model_->session().viewport().controls().transformTool; }
    const ViewportControls& controls() { return model_->session().viewport().controls(); }
    int selectAlls_ = 0;
    int deletes_ = 0;
};

// Each refused key is pressed while a different tool is active, since a key that picks the current
// tool again would prove nothing.
TEST_F(TransformToolHotkeysTest, ToolKeysPickToolsAndIgnoreShift) {
    QTest::keyClick(view_.get(), Qt::Key_E);
    EXPECT_EQ(tool(), EditorTransformTool::rotate);
    QTest::keyClick(view_.get(), Qt::Key_R);
    EXPECT_EQ(tool(), EditorTransformTool::scale);
    QTest::keyClick(view_.get(), Qt::Key_W, Qt::ShiftModifier);
    EXPECT_EQ(tool(), EditorTransformTool::translate);
    // Rotate is picked first so that an Alt+W wrongly taken would show as translate.
    QTest::keyClick(view_.get(), Qt::Key_E);
    QTest::keyClick(view_.get(), Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(tool(), EditorTransformTool::rotate);
    QTest::keyClick(view_.get(), Qt::Key_W);
    // Alt and Ctrl keep the key from the tool rule.
    QTest::keyClick(view_.get(), Qt::Key_E, Qt::AltModifier);
    QTest::keyClick(view_.get(), Qt::Key_R, Qt::AltModifier);
    QTest::keyClick(view_.get(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(view_.get(), Qt::Key_E, Qt::MetaModifier);
    // Translate comes from the plain W above. Had one of the four keys after it been taken, the
    // tool would now be rotate or scale.
    EXPECT_EQ(tool(), EditorTransformTool::translate);
}

TEST_F(TransformToolHotkeysTest, KeysTypedIntoATextFieldAreLeftAlone) {
    auto* field = new QLineEdit;
    view_->setInspectorPane(field);
    view_->relayout();
    field->setFocus();
    // Without the focus in the field, the checks below would say nothing about typing.
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_E, Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(tool(), EditorTransformTool::translate);
    EXPECT_EQ(selectAlls_, 0);
    EXPECT_EQ(deletes_, 0);
    EXPECT_EQ(field->text(), "e");
    // End drops any selection left by Ctrl+A, so the w is appended and does not replace the e.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_W);
    EXPECT_EQ(field->text(), "ew");
    EXPECT_EQ(tool(), EditorTransformTool::translate);
}

// Ctrl and Meta both count as the command key and Shift is ignored, which gives three calls. Alt
// added to Ctrl makes it a different key, so the count stays at 3.
TEST_F(TransformToolHotkeysTest, CommandIsSuperWithCtrlAsItsAlias) {
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::MetaModifier);
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(selectAlls_, 3);
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(selectAlls_, 3);

    QTest::keyClick(view_.get(), Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(view_.get(), Qt::Key_Delete, Qt::MetaModifier);
    EXPECT_EQ(deletes_, 2);
    // A bare Delete sent to the view itself, with no scene pane focused, deletes nothing.
    QTest::keyClick(view_.get(), Qt::Key_Delete);
    EXPECT_EQ(deletes_, 2);
}

TEST_F(TransformToolHotkeysTest, BareDeleteAndBackspaceDeleteWhereTheSceneHasTheFocus) {
    const auto focusable = [] {
        auto* widget = new QWidget;
        widget->setFocusPolicy(Qt::StrongFocus);
        return widget;
    };
    QWidget* hierarchy = focusable();
    QWidget* viewport = focusable();
    QWidget* inspector = focusable();
    view_->setHierarchyPane(hierarchy);
    view_->setViewportPane(viewport);
    view_->setInspectorPane(inspector);
    view_->relayout();
    const struct {
        QWidget* focus;
        int deletes;
    } cases[] = {{hierarchy, 2}, {viewport, 2}, {inspector, 0}};
    // Each focused pane gets Delete, Backspace and Alt+Delete. The hierarchy and the viewport take
    // the first two, hence 2; the inspector takes none. The counter is reset for each pane so that
    // the cases do not add up.
    for (const auto& [focus, deletes] : cases) {
        deletes_ = 0;
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_Delete);
        QTest::keyClick(focus, Qt::Key_Backspace);
        // Alt makes it another key.
        QTest::keyClick(focus, Qt::Key_Delete, Qt::AltModifier);
        EXPECT_EQ(deletes_, deletes);
    }
}

// Without a host hook, F raises frameSerial and sets the target in the controls. Once the hook is
// there and answers true, the request goes to it alone and the serial stays at serial + 1.
TEST_F(TransformToolHotkeysTest, FramingGoesToTheHostViewOrThroughTheControls) {
    model_->session().viewport().setCameraMode(EditorViewportCameraMode::game);
    const std::uint64_t serial = controls().frameSerial;
    QTest::keyClick(view_.get(), Qt::Key_F);
    EXPECT_EQ(controls().frameSerial, serial + 1);
    EXPECT_EQ(controls().frameTarget, EditorViewportFrameTarget::selection);

    std::vector<EditorViewportFrameTarget> sent;
    view_->hooks().sendFrameImmediately = [&sent](EditorViewportFrameTarget target) {
        sent.push_back(target);
        return true;
    };
    // Set to game again, so that the free mode checked below can only come from the A key.
    model_->session().viewport().setCameraMode(EditorViewportCameraMode::game);
    QTest::keyClick(view_.get(), Qt::Key_A);
    EXPECT_EQ(sent, std::vector<EditorViewportFrameTarget>{EditorViewportFrameTarget::all});
    EXPECT_EQ(controls().cameraMode, EditorViewportCameraMode::free);
    EXPECT_EQ(controls().frameSerial, serial + 1);
}

// The keys go to another window, which shows that the view listens across the whole application
// and must itself hold back while hidden.
TEST_F(TransformToolHotkeysTest, AHiddenWindowTakesNoKeys) {
    QWidget other;
    other.show();
    view_->hide();
    QTest::keyClick(&other, Qt::Key_R);
    QTest::keyClick(&other, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tool(), EditorTransformTool::translate);
    EXPECT_EQ(selectAlls_, 0);
    view_->show();
    // The same key to the same window now works, so it was the hidden state that stopped it
    // before.
    QTest::keyClick(&other, Qt::Key_R);
    EXPECT_EQ(tool(), EditorTransformTool::scale);

    // A window that is gone leaves no filter behind to call into it.
    view_.reset();
    QTest::keyClick(&other, Qt::Key_W);
    EXPECT_EQ(tool(), EditorTransformTool::scale);
}

// Both events carry a key code of a tool key; the text decides. "wé" has two characters and is
// refused by both functions, while a single "R" with Shift still picks scale.
TEST_F(TransformToolHotkeysTest, KeysWithLongerTextPass) {
    TransformToolHotkeys hotkeys(*view_);
    const QKeyEvent composed(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("wé"));
    EXPECT_FALSE(hotkeys.handle(composed));
    EXPECT_FALSE(TransformToolHotkeys::transformToolHotkey(composed));
    const QKeyEvent single(QEvent::KeyPress, Qt::Key_R, Qt::ShiftModifier, QStringLiteral("R"));
    EXPECT_EQ(TransformToolHotkeys::transformToolHotkey(single), EditorTransformTool::scale);
}

}  // namespace
}  // namespace tovel::editor
