#pragma once

// One user edit as it travels through the editor: a variant of six records,
// each led by its kind. Equality decides whether a queued edit repeats the
// one in flight; a kind hashes exactly as its text.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovel::editor {

enum class ComponentOperationKind { add, remove, enable, set, reset, reorder };
enum class PrimOperationKind { add, reference, payload, delete_, reset, duplicate, reparent, rename, setInstanceable };
enum class LayerOperationKind { add, remove, move, mute, active, clear, mergeDown };
enum class UsdPropertyOperationKind { set, reset };
enum class AssetOperationKind { replace, remove };
enum class HistoryOperationKind { undo, redo };

// Texts as the helpers' command lines carry them ("set-instanceable",
// "merge-down"); building from text is exact and case-sensitive.
std::string_view rawValue(ComponentOperationKind kind);
std::string_view rawValue(PrimOperationKind kind);
std::string_view rawValue(LayerOperationKind kind);
std::string_view rawValue(UsdPropertyOperationKind kind);
std::string_view rawValue(AssetOperationKind kind);
std::string_view rawValue(HistoryOperationKind kind);

std::optional<ComponentOperationKind> componentOperationKindFromRaw(std::string_view text);
std::optional<PrimOperationKind> primOperationKindFromRaw(std::string_view text);
std::optional<LayerOperationKind> layerOperationKindFromRaw(std::string_view text);
std::optional<UsdPropertyOperationKind> usdPropertyOperationKindFromRaw(std::string_view text);
std::optional<AssetOperationKind> assetOperationKindFromRaw(std::string_view text);
std::optional<HistoryOperationKind> historyOperationKindFromRaw(std::string_view text);

struct AssetAtomicOperation {
  AssetOperationKind kind = AssetOperationKind::replace;
  std::string name;
  std::string assetKind;
  std::string sourceURI;
  std::string storeURI;

  bool operator==(const AssetAtomicOperation&) const = default;
};

struct ComponentAtomicOperation {
  ComponentOperationKind kind = ComponentOperationKind::set;
  std::string entityPath;
  std::string componentType;
  std::string propertyName;
  std::string value;

  bool operator==(const ComponentAtomicOperation&) const = default;
};

struct LayerAtomicOperation {
  LayerOperationKind kind = LayerOperationKind::add;
  std::string identifier;
  std::string name;
  std::string direction;
  bool muted = false;
  bool moveRootContentToBaseLayer = false;

  bool operator==(const LayerAtomicOperation&) const = default;
};

struct PrimAtomicOperation {
  PrimOperationKind kind = PrimOperationKind::add;
  std::string parentPath;
  std::string primName;
  std::string primitiveKind;
  std::string referenceURI;
  std::string payloadURI;
  std::string assetName;
  std::string sourcePath;
  std::optional<std::vector<double>> initialTranslation;
  bool instanceable = false;

  bool operator==(const PrimAtomicOperation&) const = default;
};

struct UsdPropertyAtomicOperation {
  UsdPropertyOperationKind kind = UsdPropertyOperationKind::set;
  std::string primPath;
  std::string propertyName;
  std::string value;

  bool operator==(const UsdPropertyAtomicOperation&) const = default;
};

struct HistoryAtomicOperation {
  HistoryOperationKind kind = HistoryOperationKind::undo;

  bool operator==(const HistoryAtomicOperation&) const = default;
};

// Alternatives in case order: asset, component, layer, prim, usdProperty,
// history. Different cases are never equal.
using AtomicOperation = std::variant<AssetAtomicOperation, ComponentAtomicOperation, LayerAtomicOperation,
                                     PrimAtomicOperation, UsdPropertyAtomicOperation, HistoryAtomicOperation>;

}  // namespace tovel::editor

#define TOVEL_EDITOR_KIND_HASH(Kind)                                             \
  template <>                                                                    \
  struct std::hash<tovel::editor::Kind> {                                        \
    std::size_t operator()(tovel::editor::Kind kind) const noexcept {            \
      return std::hash<std::string_view>{}(tovel::editor::rawValue(kind));       \
    }                                                                            \
  };
TOVEL_EDITOR_KIND_HASH(ComponentOperationKind)
TOVEL_EDITOR_KIND_HASH(PrimOperationKind)
TOVEL_EDITOR_KIND_HASH(LayerOperationKind)
TOVEL_EDITOR_KIND_HASH(UsdPropertyOperationKind)
TOVEL_EDITOR_KIND_HASH(AssetOperationKind)
TOVEL_EDITOR_KIND_HASH(HistoryOperationKind)
#undef TOVEL_EDITOR_KIND_HASH
