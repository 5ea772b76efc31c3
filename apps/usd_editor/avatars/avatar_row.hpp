#pragma once

// A row of collaborators' discs, left to right, each later disc over the one
// before, at most five drawn (the rest are still named). The row's width is
// d + (d − overlap)·(n − 1) for n drawn discs of diameter d, one disc's width
// when none is drawn, so a widget or a tile can reserve it before painting.
//
// Built from records the caller has already routed (blank names and
// unreadable colours dropped); a record whose colour still does not parse is
// skipped here rather than drawn in a guessed colour.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QStringList>

#include "apps/usd_editor/avatars/avatar_disc.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"

class QPainter;

namespace tovel::editor {

struct AvatarRowShape {
    int diameter;
    int overlap;
    double outline;
};

// The scene client stack: 18-point discs overlapping by 6.
inline constexpr AvatarRowShape kSceneClientRowShape{18, 6, 1.5};
// Other users' selection presences: 16-point discs overlapping by 5.
inline constexpr AvatarRowShape kRemotePresenceRowShape{16, 5, 1.2};
inline constexpr std::size_t kMostAvatarsDrawn = 5;

class AvatarRow {
public:
    AvatarRow(std::vector<AvatarDisc> discs, AvatarRowShape shape);

    // Every disc given, drawn or not.
    const std::vector<AvatarDisc>& discs() const { return discs_; }
    std::size_t drawnCount() const;
    bool empty() const { return discs_.empty(); }
    const AvatarRowShape& shape() const { return shape_; }
    // The names of the drawn discs, or of all of them.
    QStringList drawnNames() const;
    QStringList allNames() const;

    QSize size() const;
    // The box of drawn disc `at`, from the row's top-left corner.
    QRect discRect(std::size_t at) const;
    // The drawn disc under `point` (row coordinates): the topmost, which is
    // the later one where two overlap.
    std::optional<std::size_t> discAt(QPointF point) const;

    // Draws the row with its top-left corner at `origin`; `backdrop` is the
    // colour behind the row, which rings each disc.
    void paint(QPainter& painter, QPointF origin, const QColor& backdrop) const;

private:
    std::vector<AvatarDisc> discs_;
    AvatarRowShape shape_;
};

using SceneClientHelp = std::function<std::string(const SceneClientSummary&)>;
using RemotePresenceHelp = std::function<std::string(const RemoteSelectionPresence&)>;

// 9-pixel initials.
AvatarRow sceneClientAvatarRow(const std::vector<SceneClientSummary>& routed, const SceneClientHelp& help);
// An agent's star is 10 pixels, a person's initial 8.
AvatarRow remotePresenceAvatarRow(const std::vector<RemoteSelectionPresence>& routed,
                                  const RemotePresenceHelp& help);

}  // namespace tovel::editor
