#pragma once

// The desktop clipboard through Qt (needs a QApplication). Main thread only.

#include <string>

namespace tovel::runtime {

// Clears the clipboard, then makes the text its only content.
void put_text_on_clipboard(const std::string& text);
// The clipboard's plain text, empty when it holds none.
[[nodiscard]] std::string clipboard_text();

}  // namespace tovel::runtime
