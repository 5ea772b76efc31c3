/*
 * Queues a background result to this object's thread and tests its generation there, when the call
 * runs, not when it is posted.
 */
#include "apps/usd_editor/model/background/generational_results.hpp"

#include <QMetaObject>

namespace tovel::editor {

void GenerationalResults::deliver(std::uint64_t generation, std::function<void()> apply,
                                  std::function<void()> settle) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, apply = std::move(apply), settle = std::move(settle)] {
            if (isCurrent(generation)) apply();
            // settle may be empty, its default; apply must hold a function.
            if (settle) settle();
        },
        Qt::QueuedConnection);
}

}  // namespace tovel::editor
