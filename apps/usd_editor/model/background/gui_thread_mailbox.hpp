#pragma once

// The road home of a background job whose owner may go before the job ends
// (a preview read for a tile that scrolled away, a model torn down): the
// owner keeps the mailbox, the job keeps its Post. A post runs its action
// later on the GUI thread while the mailbox stands; once the mailbox has
// gone, a post does nothing and what was posted but has not run yet never
// runs. So, unlike GenerationalResults, the job's thread need not be joined
// before the owner goes, and the action may touch the owner freely.

#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

namespace tovel::editor {

class GuiThreadMailbox {
    struct Shared {
        std::mutex lock;
        QObject* receiver = nullptr;
    };

public:
    class Post {
    public:
        // Any thread.
        void operator()(std::function<void()> action) const;

    private:
        friend class GuiThreadMailbox;
        explicit Post(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    // GUI thread, both.
    GuiThreadMailbox();
    ~GuiThreadMailbox();
    GuiThreadMailbox(const GuiThreadMailbox&) = delete;
    GuiThreadMailbox& operator=(const GuiThreadMailbox&) = delete;

    Post post() const { return Post(shared_); }

private:
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tovel::editor
