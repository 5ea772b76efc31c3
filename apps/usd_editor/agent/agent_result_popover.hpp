#pragma once

// The outcome of the last agent request, in a popup over the bar's "Result"
// button: the title, the receipt's summary (wrapped, never cut), the
// validation line, the workspace the change landed in and "Open Workspace"
// (enabled only with a web editor address, which local runs never have).
// Without a result it holds the title alone. 330 points wide; a long
// summary grows it downwards. Hiding it, by any means, tells the controller.

#include <QFrame>

class QLabel;
class QPushButton;

namespace tovel::editor {

class AgentPromptController;

class AgentResultPopover : public QFrame {
    Q_OBJECT
public:
    explicit AgentResultPopover(AgentPromptController& controller, QWidget* parent = nullptr);

    // Refills the content from the controller's result.
    void sync();

    QLabel& summaryLabel() const { return *summary_; }
    QLabel& validationLabel() const { return *validation_; }
    QLabel& workspaceLabel() const { return *workspace_; }
    QPushButton& openWorkspaceButton() const { return *openWorkspace_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    AgentPromptController& controller_;
    QLabel* summary_;
    QLabel* validation_;
    QLabel* workspace_;
    QPushButton* openWorkspace_;
};

// The validation line's text for a result's validation status: a receipt
// read from the agent is the proof, so "validated" and "completed" pass too.
QString agentValidationText(const std::string& validationStatus);

}  // namespace tovel::editor
