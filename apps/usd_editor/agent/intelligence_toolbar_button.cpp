/*
 * A click only changes the controller; the button's texts follow through the controller's changed
 * signal, the same way as when the bar is shown or hidden from elsewhere. No shown state is kept
 * here that could drift from the controller's.
 */
#include "apps/usd_editor/agent/intelligence_toolbar_button.hpp"

#include "apps/usd_editor/agent/agent_sparkles_icon.hpp"
#include "apps/usd_editor/model/agent/agent_prompt_controller.hpp"

namespace tovel::editor {

IntelligenceToolbarButton::IntelligenceToolbarButton(AgentPromptController& controller, QWidget* parent)
    : QToolButton(parent), controller_(controller) {
    setObjectName(QStringLiteral("intelligenceToolbarButton"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(sparklesIcon(palette().color(QPalette::ButtonText)));
    setProperty("symbol", QStringLiteral("sparkles"));
    setAccessibleName(QStringLiteral("Vorn Intelligence"));
    connect(this, &QToolButton::clicked, this, [this] {
        const bool shown = !controller_.isVisible();
        controller_.setVisible(shown);
        // Called on every hide, listening or not; false ends dictation without submitting what was
        // heard.
        if (!shown) controller_.stopRecording(false);
    });
    connect(&controller_, &AgentPromptController::changed, this, &IntelligenceToolbarButton::sync);
    // No signal has come yet, so the first texts are set by hand.
    sync();
}

void IntelligenceToolbarButton::sync() {
    const bool shown = controller_.isVisible();
    setText(shown ? QStringLiteral("Hide Intelligence") : QStringLiteral("Show Intelligence"));
    setToolTip(shown ? QStringLiteral("Hide Vorn Intelligence") : QStringLiteral("Show Vorn Intelligence"));
}

}  // namespace tovel::editor
