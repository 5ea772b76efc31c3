#include "apps/usd_editor/app/presence/avatar_stack.hpp"

#include <QPainter>
#include <QStringList>

#include "apps/usd_editor/app/window/plain_tool_tip.hpp"
#include "apps/usd_editor/model/session/color_from_hex.hpp"
#include "apps/usd_editor/model/view_text/collaborator_initials.hpp"

namespace tovel::editor {
namespace {

constexpr std::size_t kMostAvatars = 5;

struct StackShape {
    int diameter;
    int overlap;
    double outline;
};

constexpr StackShape kClientShape{18, 6, 1.5};
constexpr StackShape kPresenceShape{16, 5, 1.2};

int rowWidth(const StackShape& shape, int count) {
    return count == 0 ? shape.diameter : shape.diameter + (shape.diameter - shape.overlap) * (count - 1);
}

// Places the discs left to right, each later one over the one before.
template <class Record, class ColorText, class Initial, class Help, class Font>
int placeAvatars(QWidget& row, const std::vector<Record>& routed, const StackShape& shape, ColorText colorText,
                 Initial initial, Help help, Font fontSize, QStringList& names) {
    int placed = 0;
    for (const Record& record : routed) {
        const std::optional<QColor> color = colorFromHex(colorText(record));
        if (!color) continue;
        names.append(QString::fromStdString(record.name));
        if (static_cast<std::size_t>(placed) >= kMostAvatars) continue;
        auto* avatar = new PresenceAvatar(QString::fromStdString(initial(record)), *color, shape.diameter,
                                          fontSize(record), shape.outline, &row);
        avatar->setToolTip(plainToolTip(QString::fromStdString(help(record))));
        avatar->move(placed * (shape.diameter - shape.overlap), 0);
        ++placed;
    }
    return placed;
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
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(outline_ / 2, outline_ / 2, -outline_ / 2, -outline_ / 2);
    painter.setBrush(color_);
    painter.setPen(QPen(palette().color(QPalette::Window), outline_));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPixelSize(fontSize_);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, initial_);
}

SceneClientStack::SceneClientStack(const std::vector<SceneClientSummary>& clients, const PresenceRules& rules,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sceneClientStack"));
    QStringList names;
    const int placed = placeAvatars(
        *this, rules.routedSceneClients(clients), kClientShape,
        [](const SceneClientSummary& client) { return client.color.value_or(std::string()); }, sceneClientInitial,
        rules.sceneClientHelp, [](const SceneClientSummary&) { return 9; }, names);
    // Only the drawn clients are named.
    names = names.mid(0, static_cast<qsizetype>(kMostAvatars));
    setFixedSize(rowWidth(kClientShape, placed), kClientShape.diameter);
    setAccessibleName(names.join(QStringLiteral(", ")));
}

std::vector<PresenceAvatar*> SceneClientStack::avatars() const {
    const QList<PresenceAvatar*> found = findChildren<PresenceAvatar*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

RemotePresenceStack::RemotePresenceStack(const std::vector<RemoteSelectionPresence>& presences,
                                         const PresenceRules& rules, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("remotePresenceStack"));
    QStringList names;
    drawn_ = placeAvatars(
        *this, rules.routedRemoteSelectionPresences(presences), kPresenceShape,
        [](const RemoteSelectionPresence& presence) { return presence.color; }, remotePresenceInitial,
        rules.remotePresenceHelp,
        [](const RemoteSelectionPresence& presence) { return presence.kind == "ai" ? 10 : 8; }, names);
    // Every presence is named, the ones beyond the fifth disc too.
    setAccessibleName(names.join(QStringLiteral(", ")));
    resize(sizeHint());
}

QSize RemotePresenceStack::sizeHint() const {
    return {rowWidth(kPresenceShape, drawn_), kPresenceShape.diameter};
}

std::vector<PresenceAvatar*> RemotePresenceStack::avatars() const {
    const QList<PresenceAvatar*> found = findChildren<PresenceAvatar*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

}  // namespace tovel::editor
