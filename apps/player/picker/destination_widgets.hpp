#pragma once

// Small widget makers the destination views share (inside the module only).

#include <QString>

#include <string>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tovel::picker {

[[nodiscard]] QString text_of(const std::string& text);
[[nodiscard]] QFrame* divider();
// An indeterminate progress bar standing in for a spinner.
[[nodiscard]] QProgressBar* busy_indicator(const char* name, int size);
// Plain text (never rich text: names come from a server), its point size
// moved by `point_delta`, `colour` a style-sheet colour or null.
[[nodiscard]] QLabel* styled_label(const std::string& text, const char* name, int point_delta, bool bold,
                                   const char* colour);
// A button that never answers Return: the views have no default action.
[[nodiscard]] QPushButton* plain_button(const std::string& label, const char* name);

}  // namespace tovel::picker
