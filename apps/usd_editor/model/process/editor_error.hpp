#pragma once

// An error the editor makes itself: the domain "TovelUsdEditor", a small
// code (1 to 5 on the edit helper path, a helper's exit status, an HTTP
// status on the refresh path) and the text the status line shows.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovel::editor {

inline constexpr const char* kEditorErrorDomain = "TovelUsdEditor";

class EditorError : public std::runtime_error {
public:
    EditorError(std::int64_t code, const std::string& description) : std::runtime_error(description), code_(code) {}
    std::int64_t code() const { return code_; }
    const char* domain() const { return kEditorErrorDomain; }

private:
    std::int64_t code_;
};

}  // namespace tovel::editor
