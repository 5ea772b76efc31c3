#include "apps/usd_editor/records/atomic_operation.hpp"

#include <array>

namespace tovel::editor {
namespace {

// Indexed by the enumerations' values: keep each list in declaration order.
constexpr std::array<std::string_view, 6> kComponentTexts{"add", "remove", "enable", "set", "reset", "reorder"};
constexpr std::array<std::string_view, 9> kPrimTexts{"add",       "reference", "payload", "delete",          "reset",
                                                      "duplicate", "reparent",  "rename",  "set-instanceable"};
constexpr std::array<std::string_view, 7> kLayerTexts{"add", "remove", "move", "mute", "active", "clear", "merge-down"};
constexpr std::array<std::string_view, 2> kUsdPropertyTexts{"set", "reset"};
constexpr std::array<std::string_view, 2> kAssetTexts{"replace", "remove"};
constexpr std::array<std::string_view, 2> kHistoryTexts{"undo", "redo"};

template <class Kind, std::size_t N>
std::optional<Kind> from_raw(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view rawValue(ComponentOperationKind kind) { return kComponentTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(PrimOperationKind kind) { return kPrimTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(LayerOperationKind kind) { return kLayerTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(UsdPropertyOperationKind kind) { return kUsdPropertyTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(AssetOperationKind kind) { return kAssetTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(HistoryOperationKind kind) { return kHistoryTexts[static_cast<std::size_t>(kind)]; }

std::optional<ComponentOperationKind> componentOperationKindFromRaw(std::string_view text) {
  return from_raw<ComponentOperationKind>(kComponentTexts, text);
}
std::optional<PrimOperationKind> primOperationKindFromRaw(std::string_view text) {
  return from_raw<PrimOperationKind>(kPrimTexts, text);
}
std::optional<LayerOperationKind> layerOperationKindFromRaw(std::string_view text) {
  return from_raw<LayerOperationKind>(kLayerTexts, text);
}
std::optional<UsdPropertyOperationKind> usdPropertyOperationKindFromRaw(std::string_view text) {
  return from_raw<UsdPropertyOperationKind>(kUsdPropertyTexts, text);
}
std::optional<AssetOperationKind> assetOperationKindFromRaw(std::string_view text) {
  return from_raw<AssetOperationKind>(kAssetTexts, text);
}
std::optional<HistoryOperationKind> historyOperationKindFromRaw(std::string_view text) {
  return from_raw<HistoryOperationKind>(kHistoryTexts, text);
}

}  // namespace tovel::editor
