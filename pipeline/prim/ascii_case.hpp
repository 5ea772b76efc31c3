#pragma once

#include <string>

namespace tovel {

// ASCII letters lower-cased, every other byte kept: names and extensions are
// compared this way whatever the process locale.
[[nodiscard]] inline std::string ascii_lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace tovel
