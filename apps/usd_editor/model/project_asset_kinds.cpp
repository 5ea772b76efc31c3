/*
 * Classifies project assets from two independent signs, the item's kind word and its path's
 * extension, either of which is enough. Most extension knowledge comes from the shared
 * asset_file_kind lookup, while audio uses a local list. The same kind words link an asset class
 * to its source files, and the sorts differ only in the field and comparison they use.
 */
#include "apps/usd_editor/model/project_asset_kinds.hpp"

#include <algorithm>
#include <array>

#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "libs/base/asset_file_kind.hpp"

namespace tovel::editor {
namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool kind_is(const ProjectAssetItem& item, std::string_view word) { return caseInsensitiveEqual(item.kind, word); }

// The audio list is compared exactly, so "WAV" must become "wav" before the lookup.
std::string lowercase_extension(const ProjectAssetItem& item) {
  return path_text::asciiLowercased(path_text::extension(item.path));
}

// Entries must be lower case and without a dot, or they would never match.
constexpr std::array<std::string_view, 8> kAudioExtensions{"aac", "aif", "aiff", "caf", "m4a", "mp3", "wav", "wave"};

}  // namespace

std::string projectAssetKind(std::string_view path) {
  return std::string(asset_file_kind_word(asset_file_kind(path_text::extension(path))));
}

bool isImageExtension(std::string_view lowercaseExtension) {
  return asset_file_kind(lowercaseExtension) == AssetFileKind::image;
}
bool isAudioExtension(std::string_view lowercaseExtension) { return contains(kAudioExtensions, lowercaseExtension); }

// The whole path is lowered and tested with the dot, so "Oak.USDZ" qualifies whatever its kind
// word says.
bool isUsdPackage(const ProjectAssetItem& item) {
  return kind_is(item, "USDZ") || kind_is(item, "USD Package") ||
         path_text::asciiLowercased(item.path).ends_with(".usdz");
}

// The extension goes to asset_file_kind in its original case, unlike in isAudio and isImage, whose
// helpers expect lower case.
bool isModel(const ProjectAssetItem& item) {
  return kind_is(item, "Mesh") || kind_is(item, "Model") ||
         asset_file_kind(path_text::extension(item.path)) == AssetFileKind::mesh;
}

bool isAudio(const ProjectAssetItem& item) {
  return kind_is(item, "Audio") || kind_is(item, "Sound") || isAudioExtension(lowercase_extension(item));
}

bool isImage(const ProjectAssetItem& item) {
  return kind_is(item, "Image") || kind_is(item, "Texture") || isImageExtension(lowercase_extension(item));
}

// The switch has no default, so a compiler can warn about a class added without a case; the final
// return covers values outside the enumerators.
std::optional<std::string> projectAssetSourceKind(ProjectAssetClassType type) {
  switch (type) {
    case ProjectAssetClassType::mesh: return "Mesh";
    case ProjectAssetClassType::texture: return "Image";
    case ProjectAssetClassType::sound: return "Audio";
    case ProjectAssetClassType::font: return "Font";
    case ProjectAssetClassType::script: return "Script";
    case ProjectAssetClassType::animation: return "Animation";
    case ProjectAssetClassType::prefab:
    case ProjectAssetClassType::material: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ProjectAssetItem> descriptorSourceAsset(const ProjectAssetItem& item,
                                                      const std::vector<ProjectAssetItem>& items) {
  if (!item.descriptor) return std::nullopt;
  const ProjectAssetDescriptorInfo& descriptor = *item.descriptor;
  if (descriptor.sourceAuthoredLocally == false) return std::nullopt;
  if (!descriptor.sourceAssetPath || descriptor.sourceAssetPath->empty()) return std::nullopt;
  // Paths must match exactly, including case. The first match is returned as a copy, so it stays
  // valid if the list changes afterwards.
  for (const ProjectAssetItem& candidate : items) {
    if (candidate.path == *descriptor.sourceAssetPath) return candidate;
  }
  return std::nullopt;
}

void sortProjectAssetsByPath(std::vector<ProjectAssetItem>& items) {
  // Items that compare equal keep their previous order. The comparison must stay strictly "less
  // than zero": returning true for equal items would break the ordering std::stable_sort requires.
  std::stable_sort(items.begin(), items.end(), [](const ProjectAssetItem& a, const ProjectAssetItem& b) {
    return localizedCaseInsensitiveCompare(a.path, b.path) < 0;
  });
}

void sortProjectAssetsByName(std::vector<ProjectAssetItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const ProjectAssetItem& a, const ProjectAssetItem& b) {
    return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
  });
}

void sortProjectAssetsByStandardName(std::vector<ProjectAssetItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const ProjectAssetItem& a, const ProjectAssetItem& b) {
    return localizedStandardCompare(a.name, b.name) < 0;
  });
}

}  // namespace tovel::editor
