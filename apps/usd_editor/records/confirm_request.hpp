#pragma once

// A yes-or-no question the editor puts to the user before a destructive or
// far-reaching change: the model asks it, the window's dialogs show it.

#include <string>

namespace tovel::editor {

struct ConfirmRequest {
    std::string message;
    std::string informative;
    std::string confirmLabel;
    // The warning style; otherwise the informational one.
    bool warning = false;
    // The declining button's text.
    std::string cancelLabel = "Cancel";
};

}  // namespace tovel::editor
