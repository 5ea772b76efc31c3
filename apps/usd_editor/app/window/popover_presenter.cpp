#include "apps/usd_editor/app/window/popover_presenter.hpp"

#include <algorithm>

#include <QEvent>
#include <QWidget>

#include "apps/usd_editor/app/window/content_view.hpp"

namespace tovel::editor {
namespace {

// Reports the popup's closing, whoever closed it.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget& popup, std::function<void()> closed) : QObject(&popup), closed_(std::move(closed)) {
        popup.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && closed_) closed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> closed_;
};

}  // namespace

QPoint placedUnder(const QWidget& anchor, QSize size) {
    // Left-aligned under the anchor, moved left as far as it takes to end
    // at the window's right edge (an anchor near that edge would otherwise
    // put half the popover outside the window), never past its left edge.
    const QRect window = anchor.window()->geometry();
    QPoint place = anchor.mapToGlobal(QPoint(0, anchor.height()));
    place.setX(std::max(window.left(), std::min(place.x(), window.right() + 1 - size.width())));
    return place;
}

PopoverPresenter::PopoverPresenter(ContentView& view, QWidget& anchor, bool ContentViewState::* flag,
                                   std::function<QWidget*()> make)
    : QObject(&anchor), view_(view), anchor_(anchor), flag_(flag), make_(std::move(make)) {
    connect(&view_, &ContentView::viewStateChanged, this, [this] { follow(); });
}

PopoverPresenter::~PopoverPresenter() {
    // Let go first: the popup's closing would otherwise write the flag and
    // signal a window that is being torn down.
    QWidget* shown = popover_.data();
    popover_.clear();
    delete shown;
}

void PopoverPresenter::follow() {
    const bool wanted = view_.state().*flag_;
    if (!wanted && popover_) {
        QWidget* shown = popover_.data();
        popover_.clear();
        shown->close();
        shown->deleteLater();
        return;
    }
    if (!wanted || popover_) return;
    QWidget* made = make_();
    if (made == nullptr) return;
    popover_ = made;
    made->setParent(anchor_.window(), Qt::Popup);
    // The popup may outlive the presenter (a window closing hides it last).
    new CloseWatcher(*made, [self = QPointer<PopoverPresenter>(this), made] {
        if (self.isNull() || self->popover_.data() != made) return;
        self->popover_.clear();
        made->deleteLater();
        if (self->view_.state().*(self->flag_)) {
            self->view_.mutableState().*(self->flag_) = false;
            emit self->view_.viewStateChanged();
        }
    });
    made->adjustSize();
    made->move(placedUnder(anchor_, made->size()));
    made->show();
}

}  // namespace tovel::editor
