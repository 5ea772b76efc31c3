/*
 * Splits, joins and case-folds path text by looking for "/" alone, so a backslash is an ordinary
 * character until normalizedSeparators has replaced it. The functions that return a string_view
 * hand back slices of the caller's text or an empty view, so that text must outlive the result.
 * Case folding changes A to Z only and leaves other bytes, UTF-8 included, as they are.
 */
#include "apps/usd_editor/records/path_text.hpp"

#include <algorithm>

namespace tovel::editor::path_text {

std::string normalizedSeparators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string_view lastComponent(std::string_view path) {
  if (path.empty()) return path;
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.substr(0, 1);
  const std::string_view trimmed = path.substr(0, end + 1);
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string_view withoutLastComponent(std::string_view path) {
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.empty() ? path : path.substr(0, 1);
  const std::string_view trimmed = path.substr(0, end + 1);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return trimmed.substr(0, 1);
  // Drops a single separator, so "a//b" gives "a/".
  return trimmed.substr(0, slash);
}

std::string_view extension(std::string_view path) {
  const std::string_view last = lastComponent(path);
  const std::size_t dot = last.rfind('.');
  // A leading dot counts too: ".cache" gives "cache". "a." gives "", the same as no dot.
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
}

std::string joined(std::string_view folder, std::string_view component) {
  if (folder.empty()) return std::string(component);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  // The component's leading separators are dropped, so "/a" with "//b" gives "/a/b". With an empty
  // folder the component keeps them.
  std::size_t skip = 0;
  while (skip < component.size() && component[skip] == '/') ++skip;
  out.append(component.substr(skip));
  return out;
}

namespace {

char asciiLowercasedChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLowercasedChar(c);
  return out;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    // Only the text is folded, so an upper-case letter in lowerPrefix never matches.
    if (asciiLowercasedChar(text[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

}  // namespace tovel::editor::path_text
