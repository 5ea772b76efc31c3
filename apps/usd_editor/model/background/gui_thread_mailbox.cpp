#include "apps/usd_editor/model/background/gui_thread_mailbox.hpp"

#include <QMetaObject>

namespace tovel::editor {

void GuiThreadMailbox::Post::operator()(std::function<void()> action) const {
    // Posted under the lock: the receiver cannot be deleted between the test
    // and the post, and a post that reached its queue is dropped with it.
    const std::lock_guard guard(shared_->lock);
    if (shared_->receiver == nullptr) return;
    QMetaObject::invokeMethod(shared_->receiver, std::move(action), Qt::QueuedConnection);
}

GuiThreadMailbox::GuiThreadMailbox() : receiver_(std::make_unique<QObject>()), shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver_.get();
}

GuiThreadMailbox::~GuiThreadMailbox() {
    {
        const std::lock_guard guard(shared_->lock);
        shared_->receiver = nullptr;
    }
    receiver_.reset();
}

}  // namespace tovel::editor
