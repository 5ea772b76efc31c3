#pragma once

// While the first project is being resolved against a project server, this
// overlay covers the whole window, dims it, takes every pointer event (so
// nothing beneath can be used) and shows a card: a busy indicator while the
// project opens, or the connection problem with its remedy buttons. It
// shows whatever the model holds and goes away by itself. Texts that come
// from servers are plain text; the server address is shown without any
// user-info ("user:secret@").

#include <optional>
#include <string>

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tovel::editor {

class ContentView;
class EditorModel;
class FloatingGlassSurface;

// True while a remote stage is configured and the first project is not resolved.
bool isStartupBlocking(const EditorModel& model);
std::string startupSheetTitle(const EditorModel& model);
std::string startupSheetMessage(const EditorModel& model);
// When no project server answered: the address tried and, on this computer,
// the server to start there; "" otherwise.
std::string startupSheetHint(const EditorModel& model);
// `address` without the user-info part of its authority; other text unchanged.
std::string addressWithoutUserInfo(const std::string& address);

class StartupBlockingOverlay : public QWidget {
    Q_OBJECT
public:
    StartupBlockingOverlay(ContentView& view, QWidget* parent);

    // Shows or hides the overlay and rebuilds the card from the model.
    void refresh();

    QLabel& titleLabel() const { return *title_; }
    QLabel& messageLabel() const { return *message_; }
    QLabel& hintLabel() const { return *hint_; }
    QLabel& symbolLabel() const { return *symbol_; }
    QProgressBar& progress() const { return *progress_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* secondaryButton() const { return secondary_; }
    QPushButton* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the card's buttons are, apart from whether the primary one is
    // enabled: the buttons are made again only when this changes, so a
    // relayout keeps them (and the keyboard focus on them).
    struct ButtonPlan {
        std::string primaryLabel;
        int primaryAction = 0;  // VornConnectionAction, 0 none
        std::string secondaryLabel;
        int secondaryAction = 0;
        bool retry = false;
        bool operator==(const ButtonPlan&) const = default;
    };
    void rebuildButtons();
    ButtonPlan buttonPlan() const;

    ContentView& view_;
    FloatingGlassSurface* card_;
    QVBoxLayout* cardLayout_;
    QLabel* symbol_;
    QProgressBar* progress_;
    QLabel* title_;
    QLabel* message_;
    QLabel* hint_;
    QWidget* buttons_;
    QPushButton* primary_ = nullptr;
    QPushButton* secondary_ = nullptr;
    QPushButton* retry_ = nullptr;
    std::optional<ButtonPlan> builtPlan_;
};

}  // namespace tovel::editor
