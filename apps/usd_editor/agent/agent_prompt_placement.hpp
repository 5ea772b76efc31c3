#pragma once

// Keeps the prompt bar over its host (the viewport pane): centred, 18
// points above the host's bottom edge, shown while the controller's
// isVisible holds, placed again whenever the host or the bar changes size.
// A QObject child of the bar; both go with the host.

#include <QObject>

namespace tovel::editor {

class AgentPromptBar;

class AgentPromptPlacement : public QObject {
    Q_OBJECT
public:
    static constexpr int kInset = 18;

    AgentPromptPlacement(QWidget& host, AgentPromptBar& bar);
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& host_;
    AgentPromptBar& bar_;
};

}  // namespace tovel::editor
