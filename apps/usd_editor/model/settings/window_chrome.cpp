#include "apps/usd_editor/model/settings/window_chrome.hpp"

#include <QGuiApplication>
#include <QPalette>

#include "client/destination_copy.h"

namespace tovel::editor {

namespace {

QColor paletteColor(QPalette::ColorRole role) { return QGuiApplication::palette().color(QPalette::Active, role); }

}  // namespace

QColor vornWindowBackgroundColor() { return paletteColor(QPalette::Window); }
QColor vornTextBackgroundColor() { return paletteColor(QPalette::Base); }
QColor vornSeparatorColor() { return paletteColor(QPalette::Mid); }
QColor vornControlBackgroundColor() { return paletteColor(QPalette::Button); }
QColor vornQuaternaryLabelColor() { return paletteColor(QPalette::PlaceholderText); }
QColor vornSelectedControlColor() { return paletteColor(QPalette::Highlight); }

VornDestinationCopy sharedDestinationCopy(client::DestinationKind kind) {
    const auto raw = static_cast<int32_t>(kind);
    VornDestinationCopy copy;
    std::string* const targets[] = {&copy.title,        &copy.subtitle,     &copy.searchPlaceholder, &copy.loadingLabel,
                                    &copy.emptyTitle,   &copy.errorTitle,   &copy.primaryLabel,      &copy.currentLabel,
                                    &copy.retryLabel,   &copy.cancelLabel,  &copy.createLabel};
    for (int32_t field = 0; field < 11; ++field) {
        const char* text = vorn_client_destination_copy(raw, field);
        *targets[field] = text == nullptr ? std::string() : std::string(text);
    }
    return copy;
}

}  // namespace tovel::editor
