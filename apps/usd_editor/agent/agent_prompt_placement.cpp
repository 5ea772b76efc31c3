/*
 * Both triggers, a resize of the host caught by the event filter and the change signals of the bar
 * and its controller, end in the same place(), which works everything out afresh from current
 * sizes, so extra calls do no harm.
 */
#include "apps/usd_editor/agent/agent_prompt_placement.hpp"

#include <algorithm>

#include <QEvent>

#include "apps/usd_editor/agent/agent_prompt_bar.hpp"
#include "apps/usd_editor/model/agent/agent_prompt_controller.hpp"

namespace tovel::editor {

AgentPromptPlacement::AgentPromptPlacement(QWidget& host, AgentPromptBar& bar)
    : QObject(&bar), host_(host), bar_(bar) {
    host_.installEventFilter(this);
    connect(&bar_, &AgentPromptBar::placementChanged, this, &AgentPromptPlacement::place);
    connect(&bar_.controller(), &AgentPromptController::changed, this, &AgentPromptPlacement::place);
    place();
}

void AgentPromptPlacement::place() {
    const bool shown = bar_.controller().isVisible();
    if (shown) {
        const QSize wanted = bar_.sizeHint();
        // The inset is kept on both sides, and the width never drops below zero. A wanted width of
        // 520 in a host 500 wide becomes 464, starting at x = 18.
        const int width = std::max(0, std::min(wanted.width(), host_.width() - 2 * kInset));
        bar_.setGeometry((host_.width() - width) / 2, host_.height() - kInset - wanted.height(), width,
                         wanted.height());
        bar_.raise();
    }
    // Hidden explicitly: a child left alone would show with its host.
    if (bar_.isHidden() == shown) bar_.setVisible(shown);
}

bool AgentPromptPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &host_ && event->type() == QEvent::Resize) place();
    return QObject::eventFilter(watched, event);
}

}  // namespace tovel::editor
