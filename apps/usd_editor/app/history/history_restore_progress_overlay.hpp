#pragma once

// While a workspace restore is in flight, this overlay covers the widget it
// is given (the window's content, the history popover) with a dimmed layer
// and a card: a busy indicator, "Restoring Earlier Revision" and a line on
// what happens. It takes every pointer event over what it covers, so nothing
// beneath can be clicked, and has no buttons: it goes away only when the
// model says the restore ended. It follows the covered widget's size and
// stays above its siblings.

#include <QWidget>

class QLabel;

namespace tovel::editor {

class EditorModel;

class HistoryRestoreProgressOverlay : public QWidget {
    Q_OBJECT
public:
    // A child of `covered`, shown exactly while the model's restore is in flight.
    HistoryRestoreProgressOverlay(EditorModel& model, QWidget& covered);

    QLabel& titleLabel() const { return *title_; }
    QLabel& captionLabel() const { return *caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    EditorModel& model_;
    QLabel* title_;
    QLabel* caption_;
};

}  // namespace tovel::editor
