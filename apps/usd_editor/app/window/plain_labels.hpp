#pragma once

// Labels for text that may come from servers or other users: always plain
// text, since Qt would otherwise render a name such as "<img src=…>" as
// markup.

#include <QLabel>

namespace tovel::editor {

QLabel* plainLabel(const QString& text, QWidget* parent);
// The caption style: smaller, in the secondary colour.
QLabel* captionLabel(const QString& text, QWidget* parent);
// The headline style: bold.
QLabel* headlineLabel(const QString& text, QWidget* parent);

}  // namespace tovel::editor
