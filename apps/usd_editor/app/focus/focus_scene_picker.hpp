#pragma once

// Focus mode's scene picker: a popup list of the project's scenes, the open
// one marked, under the toolbar's scene button. Choosing a row closes it and
// opens that scene unless it is the open one. Scene names are plain text.

#include <QFrame>

namespace tovel::editor {

class ContentView;

class FocusScenePicker : public QFrame {
    Q_OBJECT
public:
    explicit FocusScenePicker(ContentView& view, QWidget* parent = nullptr);
    // Builds the rows afresh and shows the popup below `anchor`.
    void popUpBelow(QWidget& anchor);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    ContentView& view_;
};

}  // namespace tovel::editor
