/*
 * Turns presence records into rows of child disc widgets. Each stack constructor sends its records
 * through the routing function in the rules, lays the result out as an AvatarRow and has
 * placeAvatars create a child for each drawn disc. The row is a local of the constructor, so a
 * stack does not follow later changes to the records; showing new ones takes a new stack.
 */
#include "apps/usd_editor/app/presence/avatar_stack.hpp"

#include <QPainter>

#include "apps/usd_editor/avatars/avatar_disc.hpp"
#include "apps/usd_editor/avatars/avatar_row.hpp"
#include "apps/usd_editor/model/view_text/plain_tool_tip.hpp"

namespace tovel::editor {
namespace {

// Each drawn disc of the row as a child avatar with its help as tool tip.
void placeAvatars(QWidget& row, const AvatarRow& discs) {
    const AvatarRowShape& shape = discs.shape();
    for (std::size_t at = 0; at < discs.drawnCount(); ++at) {
        const AvatarDisc& disc = discs.discs()[at];
        // The row widget owns the avatar as its parent, so nothing here deletes it. Later siblings
        // stack above earlier ones, so where two discs overlap the later one covers the earlier.
        auto* avatar = new PresenceAvatar(disc.initial, disc.color, shape.diameter, disc.fontPixelSize, shape.outline,
                                          &row);
        avatar->setToolTip(plainToolTip(disc.help));
        avatar->move(discs.discRect(at).topLeft());
    }
}

}  // namespace

PresenceAvatar::PresenceAvatar(QString initial, QColor color, int diameter, int fontSize, double outline,
                               QWidget* parent)
    : QWidget(parent), initial_(std::move(initial)), color_(color), fontSize_(fontSize), outline_(outline) {
    setObjectName(QStringLiteral("presenceAvatar"));
    setFixedSize(diameter, diameter);
}

void PresenceAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAvatarDisc(painter, rect(), color_, initial_, fontSize_, outline_, palette().color(QPalette::Window));
}

SceneClientStack::SceneClientStack(const std::vector<SceneClientSummary>& clients, const PresenceRules& rules,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sceneClientStack"));
    const AvatarRow row = sceneClientAvatarRow(rules.routedSceneClients(clients), rules.sceneClientHelp);
    placeAvatars(*this, row);
    // A fixed size keeps a layout from stretching or squeezing this row; RemotePresenceStack only
    // offers its size as a hint.
    setFixedSize(row.size());
    // Only the drawn clients are named.
    setAccessibleName(row.drawnNames().join(QStringLiteral(", ")));
}

std::vector<PresenceAvatar*> SceneClientStack::avatars() const {
    // Children come back in creation order, which is the order of the drawn discs.
    const QList<PresenceAvatar*> found = findChildren<PresenceAvatar*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

RemotePresenceStack::RemotePresenceStack(const std::vector<RemoteSelectionPresence>& presences,
                                         const PresenceRules& rules, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("remotePresenceStack"));
    const AvatarRow row =
        remotePresenceAvatarRow(rules.routedRemoteSelectionPresences(presences), rules.remotePresenceHelp);
    placeAvatars(*this, row);
    // Must be stored before the resize below, because sizeHint() returns this field.
    size_ = row.size();
    // Every presence is named, the ones beyond the fifth disc too.
    setAccessibleName(row.allNames().join(QStringLiteral(", ")));
    resize(sizeHint());
}

QSize RemotePresenceStack::sizeHint() const { return size_; }

std::vector<PresenceAvatar*> RemotePresenceStack::avatars() const {
    const QList<PresenceAvatar*> found = findChildren<PresenceAvatar*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

}  // namespace tovel::editor
