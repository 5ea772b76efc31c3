#pragma once

// Small text operations on "/"-separated paths, following the platform's
// file-path rules the editor's path functions are written against.

#include <string>
#include <string_view>

namespace tovel::editor::path_text {

// Every backslash replaced by "/".
std::string normalizedSeparators(std::string_view path);

// The last component: trailing "/" ignored ("Models/Robots/" gives
// "Robots"); a path of only "/" gives "/"; "" gives "".
std::string_view lastComponent(std::string_view path);

// Everything before the last component, without the separating "/"
// ("a/b/c" gives "a/b", "c" gives "", "/c" gives "/").
std::string_view withoutLastComponent(std::string_view path);

// The text after the last "." of the last component, "" when it has none.
std::string_view extension(std::string_view path);

// `component` appended to `folder` with one "/" between them.
std::string joined(std::string_view folder, std::string_view component);

std::string asciiLowercased(std::string_view text);

// Whether `text` begins with `lowerPrefix` (itself lower-cased) in any
// ASCII case.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerPrefix);

}  // namespace tovel::editor::path_text
