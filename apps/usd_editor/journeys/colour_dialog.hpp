#pragma once

// The colour dialog a colour well opens, as a person uses it: a colour
// typed into its HTML field (the colour applies as it is typed), then
// Escape, which closes it (it has no buttons).

#include <functional>

#include <QRect>
#include <QString>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {

// Whether `node` is the colour dialog's window.
bool isColourDialog(const ProbeNode& node);

// Waits for the colour dialog, saves the screen with it as `picture`, types
// `html` (#rrggbb) into its HTML field, runs `whileOpen` with the dialog's
// place on the screen (the colour typed shows meanwhile), and closes it with
// Escape; returns once it is gone.
void typeIntoColourDialog(JourneySession& session, const QString& html, const std::string& picture,
                          const std::function<void(const QRect& dialog)>& whileOpen = {});

}  // namespace tovel::editor::journeys
