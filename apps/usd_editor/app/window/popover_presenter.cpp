#include "apps/usd_editor/app/window/popover_presenter.hpp"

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

PopoverPresenter::PopoverPresenter(ContentView& view, QWidget& anchor, bool ContentViewState::* flag,
                                   std::function<QWidget*()> make)
    : QObject(&anchor), view_(view), anchor_(anchor), flag_(flag), make_(std::move(make)) {
    connect(&view_, &ContentView::viewStateChanged, this, [this] { follow(); });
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
    new CloseWatcher(*made, [this, made] {
        if (popover_.data() != made) return;
        popover_.clear();
        made->deleteLater();
        if (view_.state().*flag_) {
            view_.mutableState().*flag_ = false;
            emit view_.viewStateChanged();
        }
    });
    made->adjustSize();
    made->move(anchor_.mapToGlobal(QPoint(0, anchor_.height())));
    made->show();
}

}  // namespace tovel::editor
