#pragma once

// One user edit as it travels through the editor: a variant of six records,
// each led by its kind. Equality decides whether a queued edit repeats the
// one in flight; a kind hashes exactly as its text.
//
// Each record also knows its own wire forms: the TAB-separated line the
// long-running edit helper reads ("component", "usd-property", "asset",
// "history", and the "prims" batch), and the argument list of a one-shot
// helper run. Free-text fields of a line have TAB, line feed and carriage
// return replaced by spaces; argument lists are passed through untouched.
// Every member here is pure and cannot fail.

#include <cstddef>
#include <cstdint>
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
  // As a prim edit's: the outcome to report once accepted ("Created
  // Material2"), in place of the helper's generic reply. Not part of the
  // edit itself: not in its key or command.
  std::string acceptedStatus{};

  std::string replacementKey() const;
  std::string label() const;
  std::string stdioCommand(std::uint64_t revision) const;
  std::vector<std::string> arguments(std::string_view address, std::uint64_t revision, std::string_view author,
                                     std::string_view workspace) const;

  bool operator==(const AssetAtomicOperation&) const = default;
};

struct ComponentAtomicOperation {
  ComponentOperationKind kind = ComponentOperationKind::set;
  std::string entityPath;
  std::string componentType;
  std::string propertyName;
  std::string value;

  std::string replacementKey() const;
  // The bare component type.
  std::string label() const;
  // Whether acceptance changes what the stage holds (so the stage must be
  // read again rather than the value mirrored): lifecycle, reset and order
  // edits, any Script property, a MeshAsset's "asset", a MaterialBinding's
  // "material".
  bool changesStageStructure() const;
  std::string stdioCommand(std::uint64_t revision) const;
  // One "components" line for several edits: "components", the revision,
  // the count, then each edit's kind word and fields as its own line has them.
  static std::string stdioBatchCommand(std::uint64_t revision, const std::vector<ComponentAtomicOperation>& operations);
  std::vector<std::string> arguments(std::string_view address, std::uint64_t revision, std::string_view author,
                                     std::string_view workspace) const;

  bool operator==(const ComponentAtomicOperation&) const = default;
};

struct LayerAtomicOperation {
  LayerOperationKind kind = LayerOperationKind::add;
  std::string identifier;
  std::string name;
  std::string direction;
  bool muted = false;
  bool moveRootContentToBaseLayer = false;

  std::string replacementKey() const;
  std::string label() const;
  // Layer edits have no line form: each runs the helper once.
  std::vector<std::string> arguments(std::string_view address, std::uint64_t revision, std::string_view author,
                                     std::string_view workspace) const;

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
  // Set when the edit places what an import, upload or Store purchase has
  // just reported ("Uploaded Crate.usda"): that report is the outcome the
  // user asked for, so it, not the helper's generic reply, stands once the
  // edit is accepted. Not part of the edit itself: not in its key or command.
  std::string acceptedStatus{};

  // Every text field and the translation, not `instanceable`: only identical
  // prim edits share a key, except two instanceable switches of one prim.
  std::string replacementKey() const;
  std::string label() const;
  // `parentPath` + "/" + `primName`, with one slash under the root.
  std::string createdPath() const;
  // The path to select once accepted: the parent for a delete, nothing for
  // an instanceable switch, else the created path.
  std::optional<std::string> selectedPathAfterAccept() const;
  std::vector<std::string> arguments(std::string_view address, std::uint64_t revision, std::string_view author,
                                     std::string_view workspace) const;
  // The "prims" line: a prim edit reaches the edit helper only this way,
  // alone as a batch of one. A translation is written only when its first
  // three numbers are all finite.
  static std::string stdioBatchCommand(std::uint64_t revision, const std::vector<PrimAtomicOperation>& operations);

  bool operator==(const PrimAtomicOperation&) const = default;
};

struct UsdPropertyAtomicOperation {
  UsdPropertyOperationKind kind = UsdPropertyOperationKind::set;
  std::string primPath;
  std::string propertyName;
  std::string value;

  std::string replacementKey() const;
  std::string label() const;
  std::string stdioCommand(std::uint64_t revision) const;
  // The value travels split at its commas, empty pieces dropped.
  std::vector<std::string> arguments(std::string_view address, std::uint64_t revision, std::string_view author,
                                     std::string_view workspace) const;

  bool operator==(const UsdPropertyAtomicOperation&) const = default;
};

struct HistoryAtomicOperation {
  HistoryOperationKind kind = HistoryOperationKind::undo;

  std::string replacementKey() const;
  std::string label() const;
  std::string stdioCommand(std::uint64_t revision) const;
  // No arguments(): a one-shot run appends "--undo" or "--redo" itself.

  bool operator==(const HistoryAtomicOperation&) const = default;
};

// Alternatives in case order: asset, component, layer, prim, usdProperty,
// history. Different cases are never equal.
using AtomicOperation = std::variant<AssetAtomicOperation, ComponentAtomicOperation, LayerAtomicOperation,
                                     PrimAtomicOperation, UsdPropertyAtomicOperation, HistoryAtomicOperation>;

// The payload's key and label.
std::string replacementKey(const AtomicOperation& operation);
std::string label(const AtomicOperation& operation);
// Only prim edits name a path.
std::optional<std::string> selectedPathAfterAccept(const AtomicOperation& operation);

// Which edits may stand for one another in the queue. Keys alone are not
// enough: a component's "enabled" switch and a write of a property named
// "enabled" share a key text, and so do a lifecycle edit and a property
// named "lifecycle". Two operations coalesce only when key and class agree.
enum class CoalescingClass {
  asset,
  componentLifecycle,
  componentEnabled,
  componentProperty,
  componentOrder,
  layer,
  prim,
  usdProperty,
  history,
};
CoalescingClass coalescingClass(const AtomicOperation& operation);
bool coalesces(const AtomicOperation& earlier, const AtomicOperation& later);

// Edits whose resend cannot apply twice: every USD property edit and a
// component `enable` or `set`. Only these are sent again when the helper
// dies mid-reply; a prim, asset or history edit may already have landed.
bool operationIsIdempotentPropertyWrite(const AtomicOperation& operation);

// "--json", "--author", author, "--workspace", workspace ("main" when
// empty), address, revision: the head of every one-shot run.
std::vector<std::string> editClientBaseArguments(std::string_view author, std::string_view workspace,
                                                 std::string_view address, std::uint64_t revision);
// The same line-safety every command line applies to its free text.
std::string cleanedCommandField(std::string_view text);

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
