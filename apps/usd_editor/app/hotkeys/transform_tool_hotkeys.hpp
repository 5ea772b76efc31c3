#pragma once

// The window's single-key commands, as one application event filter on key
// presses: Super+A or Ctrl+A selects all scene prims; W, E and R pick the
// move, rotate and scale tools; F and A frame the selection and the whole
// scene; Super or Ctrl with Backspace or Delete deletes the selection, and
// so do Backspace and Delete alone while the hierarchy or the viewport has
// the focus.
// "Command" is Super with Ctrl as its alias, Alt is "option", Shift is never
// tested. Keys typed into a text input pass untouched, and so does a key
// whose text is more than one character (an input method's). ContentView
// installs the filter on show and removes it on hide.

#include <optional>

#include <QObject>

#include "apps/usd_editor/model/stores/viewport_controls.hpp"

class QKeyEvent;

namespace tovel::editor {

class ContentView;

class TransformToolHotkeys : public QObject {
    Q_OBJECT
public:
    explicit TransformToolHotkeys(ContentView& view);

    // The tool a key picks: W, E or R with none of Ctrl, Super and Alt.
    static std::optional<EditorTransformTool> transformToolHotkey(const QKeyEvent& event);
    // Runs the first rule that applies; true when the key was consumed.
    bool handle(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the keyboard focus is in the hierarchy or the viewport.
    bool focusOnScene() const;

    ContentView& view_;
};

}  // namespace tovel::editor
