#pragma once

// The toolbar's Vorn Intelligence button: "Show Intelligence" while the
// prompt bar is hidden, "Hide Intelligence" while it shows, following the
// controller's isVisible however it changes (menu, Escape, this button).
// Hiding the bar this way also ends any dictation.

#include <QToolButton>

namespace tovel::editor {

class AgentPromptController;

class IntelligenceToolbarButton : public QToolButton {
    Q_OBJECT
public:
    explicit IntelligenceToolbarButton(AgentPromptController& controller, QWidget* parent = nullptr);

private:
    void sync();

    AgentPromptController& controller_;
};

}  // namespace tovel::editor
