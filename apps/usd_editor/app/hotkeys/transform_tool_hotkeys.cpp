#include "apps/usd_editor/app/hotkeys/transform_tool_hotkeys.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/glass_surface.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

bool isTextInput(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

bool commandHeld(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::MetaModifier | Qt::ControlModifier);
}

bool noCommandModifier(Qt::KeyboardModifiers modifiers) {
    return !(modifiers & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier));
}

// The letter of the key ignoring modifiers (Ctrl turns the text into a
// control character, so the key code is what says "a"); 0 for other keys.
char letterOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>('a' + (key - Qt::Key_A));
    return 0;
}

}  // namespace

TransformToolHotkeys::TransformToolHotkeys(ContentView& view) : view_(view) {}

std::optional<EditorTransformTool> TransformToolHotkeys::transformToolHotkey(const QKeyEvent& event) {
    if (!noCommandModifier(event.modifiers()) || event.text().size() > 1) return std::nullopt;
    switch (letterOf(event)) {
    case 'w': return EditorTransformTool::translate;
    case 'e': return EditorTransformTool::rotate;
    case 'r': return EditorTransformTool::scale;
    default: return std::nullopt;
    }
}

bool TransformToolHotkeys::handle(const QKeyEvent& event) {
    if (isTextInput(QApplication::focusWidget())) return false;
    if (event.text().size() > 1) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const char letter = letterOf(event);
    ContentViewHooks& hooks = view_.hooks();
    if (commandHeld(modifiers) && !(modifiers & Qt::AltModifier) && letter == 'a') {
        if (hooks.selectAllScenePrims) hooks.selectAllScenePrims();
        return true;
    }
    if (const auto tool = transformToolHotkey(event)) {
        view_.selectViewportTransformTool(*tool);
        return true;
    }
    if (noCommandModifier(modifiers) && (letter == 'f' || letter == 'a')) {
        const EditorViewportFrameTarget target =
            letter == 'f' ? EditorViewportFrameTarget::selection : EditorViewportFrameTarget::all;
        ViewportControlsState& viewport = view_.model().session().viewport();
        if (hooks.sendFrameImmediately && hooks.sendFrameImmediately(target)) {
            viewport.setCameraMode(EditorViewportCameraMode::free);
        } else {
            viewport.frameViewport(target);
        }
        return true;
    }
    const bool deleteKey = event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete;
    // A bare Delete or Backspace deletes only where the selection is what
    // the focus is on (the hierarchy, the viewport): in the project pane or
    // a popover the same key belongs to what is shown there.
    if (deleteKey && (commandHeld(modifiers) || (noCommandModifier(modifiers) && focusOnScene()))) {
        if (hooks.deleteSelectedPrims) hooks.deleteSelectedPrims();
        return true;
    }
    return false;
}

bool TransformToolHotkeys::focusOnScene() const {
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    for (const QWidget* pane : {static_cast<const QWidget*>(&view_.hierarchySlot()),
                                static_cast<const QWidget*>(&view_.viewportSlot()),
                                static_cast<const QWidget*>(&view_.focusHierarchyFloatingPane())}) {
        if (pane == focus || pane->isAncestorOf(focus)) return true;
    }
    return false;
}

bool TransformToolHotkeys::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees each key press once per receiver on its way up the
    // parents; only the first delivery (to the focus widget or the window)
    // is judged, and a consumed key goes no further.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        const QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget->window();
        if (widget == target && handle(*key)) return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tovel::editor
