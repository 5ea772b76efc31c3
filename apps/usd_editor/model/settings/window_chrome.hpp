#pragma once

// What the editor's window and views share beyond its state: the six colours
// they paint with, read from the application palette at each call so they
// follow a light or dark palette as it changes, and the destination pickers'
// texts as the client core words them.

#include <QColor>

#include "client/destination_summaries.hpp"
#include "client/vorn_destination_copy.hpp"

namespace tovel::editor {

QColor vornWindowBackgroundColor();
QColor vornTextBackgroundColor();
QColor vornSeparatorColor();
QColor vornControlBackgroundColor();
QColor vornQuaternaryLabelColor();
QColor vornSelectedControlColor();

// Field by field through the client's flat interface; a field it has no text
// for is empty.
VornDestinationCopy sharedDestinationCopy(client::DestinationKind kind);

}  // namespace tovel::editor
