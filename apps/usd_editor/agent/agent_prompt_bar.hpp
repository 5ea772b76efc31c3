#pragma once

// The Vorn Intelligence bar over the viewport: a status row (indicator, the
// latest status text, "Result" once a change landed), an input row (the
// agent and model menu, the request field, and "Stop" while an agent runs,
// else "Dictate" and "Send"), and a permission line that explains a failure
// in red. A view over AgentPromptController: it keeps nothing of its own
// beyond focus, its width animation and its pulse, and hands every
// operation the authoring scope read fresh from `scope`.
//
// The bar is 350 points wide, 520 while a request is under way or over or
// the field has focus (a spring of 0.22 s response); it breathes between full and
// 0.82 opacity every 0.85 s while an agent runs, easing back to full over
// 0.16 s when it stops (a bar shown while one already runs waits for the
// next change of phase). Escape in the field
// stops dictation when it listens, else drops the focus; Escape on the bar
// itself goes up to the window, whose exit command hides the bar.

#include <functional>

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tovel::editor {

class AgentPromptController;
class AgentResultPopover;
class AgentStatusIndicator;

class AgentPromptBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 350;
    static constexpr int kWideWidth = 520;

    AgentPromptBar(AgentPromptController& controller, std::function<VornAgentAuthoringScope()> scope,
                   QWidget* parent = nullptr);
    ~AgentPromptBar() override;

    AgentPromptController& controller() const { return controller_; }
    // The parts, for the window and its tests.
    QLineEdit& promptField() const { return *field_; }
    QToolButton& agentMenuButton() const { return *agentMenuButton_; }
    QMenu& agentMenu() const { return *agentMenu_; }
    QMenu& providerMenu() const { return *providerMenu_; }
    QMenu& modelMenu() const { return *modelMenu_; }
    QToolButton& stopButton() const { return *stop_; }
    QToolButton& dictateButton() const { return *dictate_; }
    QToolButton& sendButton() const { return *send_; }
    QToolButton& resultButton() const { return *resultButton_; }
    QWidget& statusRow() const { return *statusRow_; }
    QLabel& statusLabel() const { return *status_; }
    AgentStatusIndicator& indicator() const { return *indicator_; }
    QLabel& permissionLine() const { return *permission_; }
    AgentResultPopover& resultPopover() const { return *popover_; }

    // The width the bar is heading for (350 or 520) and the animation to it.
    int targetWidth() const;
    QVariantAnimation& widthAnimation() { return widthAnimation_; }
    bool isPulsing() const { return pulse_.state() == QAbstractAnimation::Running; }
    const QVariantAnimation& pulseAnimation() const { return pulse_; }
    QSize sizeHint() const override;

signals:
    // The bar's size changed: its host places it again.
    void placementChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void syncMenus();
    void syncWidth();
    void syncPulse(bool running);
    void syncPopover();

    AgentPromptController& controller_;
    std::function<VornAgentAuthoringScope()> scope_;
    QWidget* statusRow_;
    AgentStatusIndicator* indicator_;
    QLabel* status_;
    QToolButton* resultButton_;
    QToolButton* agentMenuButton_;
    QMenu* agentMenu_;
    QMenu* providerMenu_;
    QMenu* modelMenu_;
    QLineEdit* field_;
    QToolButton* stop_;
    QToolButton* dictate_;
    QToolButton* send_;
    QLabel* permission_;
    AgentResultPopover* popover_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation widthAnimation_;
    QVariantAnimation pulse_;
    QVariantAnimation settle_;
    int width_ = kNarrowWidth;
    bool running_ = false;
};

}  // namespace tovel::editor
