#pragma once

// Shows a popover while one flag of the window's state is true: made afresh
// by `make` each time the flag turns true, as a Qt::Popup under `anchor`, and
// deleted when it closes. A popup closed by the toolkit (a click outside,
// Escape) writes the flag back to false, so the flag and the screen agree.

#include <functional>

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QPointer>

#include "apps/usd_editor/app/window/content_view_state.hpp"

class QWidget;

namespace tovel::editor {

class ContentView;

// Where a popover of `size` goes under `anchor`: below it, left-aligned,
// and inside the window's width.
QPoint placedUnder(const QWidget& anchor, QSize size);

class PopoverPresenter : public QObject {
    Q_OBJECT
public:
    PopoverPresenter(ContentView& view, QWidget& anchor, bool ContentViewState::* flag,
                     std::function<QWidget*()> make);
    ~PopoverPresenter() override;

    // The popover while it is shown.
    QWidget* popover() const { return popover_.data(); }
    // Follows the flag now (the view's state changes call it too).
    void follow();

private:
    ContentView& view_;
    QWidget& anchor_;
    bool ContentViewState::* flag_;
    std::function<QWidget*()> make_;
    QPointer<QWidget> popover_;
};

}  // namespace tovel::editor
