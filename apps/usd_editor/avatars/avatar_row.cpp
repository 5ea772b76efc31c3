/*
 * Turns collaborator records into coloured discs and lays them out in a row that can be measured,
 * hit-tested and painted. The two factory functions at the end differ in colour source, initial,
 * font size and shape, and share discsOf() for the conversion. Size, hit test and painting all go
 * through drawnCount() and the same step between discs, so a change to the spacing must reach both
 * size() and discRect().
 */
#include "apps/usd_editor/avatars/avatar_row.hpp"

#include <algorithm>

#include <QPainter>

#include "apps/usd_editor/model/session/color_from_hex.hpp"
#include "apps/usd_editor/model/view_text/collaborator_initials.hpp"

namespace tovel::editor {

AvatarRow::AvatarRow(std::vector<AvatarDisc> discs, AvatarRowShape shape) : discs_(std::move(discs)), shape_(shape) {}

std::size_t AvatarRow::drawnCount() const { return std::min(discs_.size(), kMostAvatarsDrawn); }

QStringList AvatarRow::drawnNames() const {
    QStringList names;
    for (std::size_t at = 0; at < drawnCount(); ++at) names.append(discs_[at].name);
    return names;
}

QStringList AvatarRow::allNames() const {
    QStringList names;
    for (const AvatarDisc& disc : discs_) names.append(disc.name);
    return names;
}

// Five scene client discs take 18 + 12 * 4 = 66. Zero is handled apart because the formula would
// give 18 - 12 = 6, narrower than one disc.
QSize AvatarRow::size() const {
    const int drawn = static_cast<int>(drawnCount());
    const int step = shape_.diameter - shape_.overlap;
    return {drawn == 0 ? shape_.diameter : shape_.diameter + step * (drawn - 1), shape_.diameter};
}

QRect AvatarRow::discRect(std::size_t at) const {
    return {static_cast<int>(at) * (shape_.diameter - shape_.overlap), 0, shape_.diameter, shape_.diameter};
}

std::optional<std::size_t> AvatarRow::discAt(QPointF point) const {
    const double radius = shape_.diameter / 2.0;
    // Runs from the last drawn disc to the first, the reverse of the paint order, so the first hit
    // is the one on top. The test and decrement in one step keep the unsigned index from wrapping
    // below 0.
    for (std::size_t at = drawnCount(); at-- > 0;) {
        // Converted to QRectF because QRect::center() rounds to whole pixels: an 18-wide disc at 0
        // would get 8 instead of 9.
        const QPointF offset = point - QRectF(discRect(at)).center();
        if (offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius) return at;
    }
    return std::nullopt;
}

void AvatarRow::paint(QPainter& painter, QPointF origin, const QColor& backdrop) const {
    for (std::size_t at = 0; at < drawnCount(); ++at) {
        const AvatarDisc& disc = discs_[at];
        paintAvatarDisc(painter, QRectF(discRect(at)).translated(origin), disc.color, disc.initial,
                        disc.fontPixelSize, shape_.outline, backdrop);
    }
}

namespace {

// Keeps the records' order but not their indices: a skipped record shifts the later discs down, so
// an index from discAt() refers to discs(), not to `routed`.
template <class Record, class ColorText, class Initial, class Help, class Font>
std::vector<AvatarDisc> discsOf(const std::vector<Record>& routed, ColorText colorText, Initial initial,
                                const Help& help, Font fontSize) {
    std::vector<AvatarDisc> discs;
    discs.reserve(routed.size());
    for (const Record& record : routed) {
        const std::optional<QColor> color = colorFromHex(colorText(record));
        if (!color) continue;
        discs.push_back({QString::fromStdString(initial(record)), *color, fontSize(record),
                         QString::fromStdString(record.name), QString::fromStdString(help(record))});
    }
    return discs;
}

}  // namespace

AvatarRow sceneClientAvatarRow(const std::vector<SceneClientSummary>& routed, const SceneClientHelp& help) {
    return AvatarRow(
        discsOf(
            routed, [](const SceneClientSummary& client) { return client.color.value_or(std::string()); },
            sceneClientInitial, help, [](const SceneClientSummary&) { return 9; }),
        kSceneClientRowShape);
}

AvatarRow remotePresenceAvatarRow(const std::vector<RemoteSelectionPresence>& routed,
                                  const RemotePresenceHelp& help) {
    return AvatarRow(
        discsOf(
            routed, [](const RemoteSelectionPresence& presence) { return presence.color; }, remotePresenceInitial,
            help, [](const RemoteSelectionPresence& presence) { return presence.kind == "ai" ? 10 : 8; }),
        kRemotePresenceRowShape);
}

}  // namespace tovel::editor
