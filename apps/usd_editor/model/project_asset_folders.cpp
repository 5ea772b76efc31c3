/*
 * Rewrites project paths purely as text. The public conversions first normalize separators, so the
 * later tests need to look only for "/", and then strip leading "./" before judging what kind of
 * path is left. Stage asset paths are additionally walked part by part, while scene references are
 * cut at the project package folder. Input that cannot be expressed inside the project ends as the
 * fallback, no value or "", depending on the function.
 */
#include "apps/usd_editor/model/project_asset_folders.hpp"

#include <algorithm>

#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

using path_text::normalizedSeparators;

// Counts the pairs first and erases once: "././a" becomes "a", while "../a" is untouched.
void drop_leading_dot_slashes(std::string& path) {
  std::size_t skip = 0;
  while (path.compare(skip, 2, "./") == 0) skip += 2;
  path.erase(0, skip);
}

// A root of "/" becomes empty, which callers have to allow for.
void drop_trailing_slashes(std::string& path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
}

// The position found in the lowered copy is used on the original text, which works because ASCII
// lowering keeps every byte in place.
std::size_t find_last_ignoring_ascii_case(std::string_view text, std::string_view needle) {
  const std::string lower_text = path_text::asciiLowercased(text);
  const std::string lower_needle = path_text::asciiLowercased(needle);
  return std::string_view(lower_text).rfind(lower_needle);
}

bool starts_with_drive_letter(std::string_view text) {
  return text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
         text[1] == ':' && text[2] == '/';
}

}  // namespace

std::string canonicalProjectAssetFolder(std::string_view path, std::string_view fallback) {
  std::string normalized = normalizedSeparators(path);
  drop_leading_dot_slashes(normalized);
  // Tested after the strip, so ".//a" counts as absolute and a bare "./" as empty.
  if (normalized.empty() || normalized.front() == '/' || normalized.find("://") != std::string::npos) {
    return std::string(fallback);
  }
  const std::string_view folder = path_text::withoutLastComponent(normalized);
  if (folder == ".") return "";
  return std::string(folder);
}

std::optional<std::string> projectRelativeStageAssetPath(std::string_view assetPath, std::string_view projectRoot,
                                                         std::string_view sceneReference) {
  std::string path = normalizedSeparators(trimmedWhitespace(assetPath));
  if (path.empty() || path.starts_with("usdprim:") || path.starts_with("/World") ||
      path.find("://") != std::string::npos) {
    return std::nullopt;
  }
  std::string root = normalizedSeparators(projectRoot);
  drop_trailing_slashes(root);

  if (path.front() == '/') {
    // The added slash makes the root match whole components: "/p/app" does not claim "/p/app2/x".
    if (root.empty() || !path.starts_with(root + "/")) return std::nullopt;
    path.erase(0, root.size() + 1);
  } else if (path.starts_with("../") || path.starts_with("./")) {
    // Only explicitly relative paths start from the scene's folder. With scene "Scenes/main.usda",
    // "../Textures/a.png" becomes "Scenes/../Textures/a.png", which the walk below reduces to
    // "Textures/a.png".
    path = path_text::joined(path_text::withoutLastComponent(sceneReference), path);
  }
  drop_leading_dot_slashes(path);

  // Walking the parts confines the result: a ".." with nothing left to climb
  // out of leaves the project.
  std::vector<std::string_view> kept;
  // The kept parts are views into path, so path must not change until result is built.
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string result;
  for (std::string_view part : kept) {
    if (!result.empty()) result += '/';
    result.append(part);
  }
  // Checked after the walk, so "x/../.derived/y" is caught too, and "a/.." ends up empty.
  if (result.empty() || result.starts_with(".derived/")) return std::nullopt;
  // A colon counts only in the first component: "C:/x" is refused, "a/b:c" passes.
  if (const std::size_t colon = result.find(':');
      colon != std::string::npos && result.substr(0, colon).find('/') == std::string::npos) {
    return std::nullopt;
  }
  return result;
}

std::string compactPortableProjectSceneReference(std::string_view reference) {
  std::string text = normalizedSeparators(trimmedWhitespace(reference));
  drop_leading_dot_slashes(text);
  if (text.empty()) return "";
  constexpr std::string_view kPackage = ".tovelproject/";
  // Cutting after the last package folder lets an absolute reference through:
  // "/home/Demo.TovelProject/Scenes/a.usda" gives "Scenes/a.usda". The checks below therefore have
  // to follow the cut.
  if (const std::size_t at = find_last_ignoring_ascii_case(text, kPackage); at != std::string::npos) {
    text.erase(0, at + kPackage.size());
  }
  if (text.empty() || text.front() == '/' || starts_with_drive_letter(text) || text == ".." ||
      text.starts_with("../") || text.find("/../") != std::string::npos) {
    return "";
  }
  return text;
}

std::string portableProjectSceneReference(std::string_view projectSceneReference, std::string_view projectRoot,
                                          std::string_view scenePath) {
  if (std::string compact = compactPortableProjectSceneReference(projectSceneReference); !compact.empty()) {
    return compact;
  }
  std::string root = normalizedSeparators(trimmedWhitespace(projectRoot));
  std::string scene = normalizedSeparators(trimmedWhitespace(scenePath));
  if (scene.empty()) return "";
  // With an empty root the prefix would be "/", and an absolute scene would lose its slash and
  // pass as relative.
  if (!root.empty()) {
    drop_trailing_slashes(root);
    if (scene.starts_with(root + "/")) scene.erase(0, root.size() + 1);
  }
  // A scene outside the root is still absolute here and yields "" unless it contains a package
  // folder.
  return compactPortableProjectSceneReference(scene);
}

std::optional<std::string> resolvedProjectAssetFolder(std::string_view requested,
                                                      const std::vector<std::string>& availableFolders) {
  // An exact match wins even when other folders share its last component.
  if (std::find(availableFolders.begin(), availableFolders.end(), requested) != availableFolders.end()) {
    return std::string(requested);
  }
  const std::string_view last = path_text::lastComponent(requested);
  if (last.empty()) return std::nullopt;
  std::optional<std::string> match;
  // The scan continues after a match to detect a second one: "Old/Trees" resolves to
  // "Assets/trees", but to nothing once "Backup/Trees" is also available.
  for (const std::string& folder : availableFolders) {
    if (!caseInsensitiveEqual(path_text::lastComponent(folder), last)) continue;
    if (match) return std::nullopt;  // ambiguous
    match = folder;
  }
  return match;
}

}  // namespace tovel::editor
