#pragma once

// Overlapping coloured initials of the collaborators in a scene or
// workspace (`SceneClientStack`, a row of fixed width) and of other users'
// selection presences (`RemotePresenceStack`, whose accessible name lists
// every presence it was given). The rows' shapes and pictures are the
// avatar rows' (apps/usd_editor/avatars), which the project pane paints
// too. Each disc is a child `PresenceAvatar` with the record's help text as
// its tool tip; the names and help texts come from other clients and are
// never markup.

#include <vector>

#include <QColor>
#include <QWidget>

#include "apps/usd_editor/app/presence/presence_rules.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

class PresenceAvatar : public QWidget {
    Q_OBJECT
public:
    PresenceAvatar(QString initial, QColor color, int diameter, int fontSize, double outline, QWidget* parent);
    const QString& initial() const { return initial_; }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initial_;
    QColor color_;
    int fontSize_;
    double outline_;
};

class SceneClientStack : public QWidget {
    Q_OBJECT
public:
    explicit SceneClientStack(const std::vector<SceneClientSummary>& clients,
                              const PresenceRules& rules = defaultPresenceRules(), QWidget* parent = nullptr);
    std::vector<PresenceAvatar*> avatars() const;
};

class RemotePresenceStack : public QWidget {
    Q_OBJECT
public:
    explicit RemotePresenceStack(const std::vector<RemoteSelectionPresence>& presences,
                                 const PresenceRules& rules = defaultPresenceRules(), QWidget* parent = nullptr);
    std::vector<PresenceAvatar*> avatars() const;
    QSize sizeHint() const override;

private:
    QSize size_;
};

}  // namespace tovel::editor
