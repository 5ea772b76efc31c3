#include "apps/usd_editor/model/view_text/collaborator_initials.hpp"

#include <QList>
#include <QString>

namespace tovel::editor {
namespace {

std::string initial(bool agent, const std::string& name) {
    if (agent) return "\u2605";
    // Walked by code point, so a letter outside the basic plane counts and
    // an emoji before the first letter is passed over.
    for (const uint code : QString::fromStdString(name).toUcs4()) {
        const auto scalar = static_cast<char32_t>(code);
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar)) {
            return QString::fromUcs4(&scalar, 1).toUpper().toStdString();
        }
    }
    return "?";
}

}  // namespace

std::string sceneClientInitial(const SceneClientSummary& client) {
    return initial(client.kind == "ai", client.name);
}

std::string remotePresenceInitial(const RemoteSelectionPresence& presence) {
    return initial(presence.kind == "ai", presence.name);
}

}  // namespace tovel::editor
