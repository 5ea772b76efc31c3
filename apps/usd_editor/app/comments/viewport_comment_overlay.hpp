#pragma once

// The review comments drawn over the viewport: one pin per marker the
// viewport reported (for paths with comments), and the open card with its
// thread and composer. It fills the pane's comment slot and masks itself to
// its pins and card, so clicks elsewhere still reach the viewport.

#include <map>
#include <string>
#include <vector>

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "apps/usd_editor/records/comment_records.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tovel::editor {

class ContentView;
class EditorModel;

// A game-state link opens only with these schemes: vorn, tovel, vorn-player,
// http and https.
bool gameStateLinkOpenable(const QUrl& url);
// "Open game state at tick N", or "Open game state" without a tick.
std::string gameStateLinkLabel(const ProjectWorkspaceComment& comment);

class ViewportCommentOverlay : public QWidget {
    Q_OBJECT
public:
    // `slot` is the pane's comment layer; the overlay shows and hides it.
    ViewportCommentOverlay(ContentView& view, QWidget& slot);

    // Lays the pins and the card out again from the markers and the model.
    void rebuild();

signals:
    // At least one pin is drawn now where none was before.
    void pinsShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Masks the overlay to its pins and card (and `region`, where they go);
    // with none of them it hides.
    void updateMask(QRegion region = {});
    void viewportCommentCard(const std::string& path);
    void fillRows();
    QWidget* viewportCommentRow(const ProjectWorkspaceComment& comment, QWidget* parent);
    void openGameState(const QUrl& url);

    ContentView& view_;
    EditorModel& model_;
    QWidget& slot_;
    // One pin a commented path, kept while its marker is reported so that
    // the pointer over it stays over the same widget.
    std::map<std::string, QPointer<QWidget>> pins_;
    QWidget* card_ = nullptr;
    std::string cardPath_;
    QLabel* header_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QPlainTextEdit* composer_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<ProjectWorkspaceComment> shownRows_;
    bool rowsShown_ = false;
    bool pinsWereShown_ = false;
};

}  // namespace tovel::editor
