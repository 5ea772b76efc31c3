/*
 * Turns each kind of edit into text: one TAB-separated line for a helper, an argument list for a
 * one-shot run, or both, depending on the edit. For component, asset and prim edits a shared field
 * function fixes the order of the fields; the line form then cleans them and the argument form
 * puts the base arguments in front. Each edit also gives a label and a replacement key. Keys are
 * compared together with a coalescing class to tell whether a later edit can stand in for an
 * earlier one. The kind words come from tables indexed by enumeration value, which serve both
 * writing and parsing.
 */
#include "apps/usd_editor/records/atomic_operation.hpp"

#include <array>
#include <cmath>

#include "apps/usd_editor/records/decimal_text.hpp"

namespace tovel::editor {
namespace {

// Indexed by the enumerations' values: keep each list in declaration order.
constexpr std::array<std::string_view, 6> kComponentTexts{"add", "remove", "enable", "set", "reset", "reorder"};
// The words are not always the enumerator's spelling: delete_ is written "delete" and
// setInstanceable "set-instanceable".
constexpr std::array<std::string_view, 9> kPrimTexts{"add",       "reference", "payload", "delete",          "reset",
                                                      "duplicate", "reparent",  "rename",  "set-instanceable"};
constexpr std::array<std::string_view, 7> kLayerTexts{"add", "remove", "move", "mute", "active", "clear", "merge-down"};
constexpr std::array<std::string_view, 2> kUsdPropertyTexts{"set", "reset"};
constexpr std::array<std::string_view, 2> kAssetTexts{"replace", "remove"};
constexpr std::array<std::string_view, 2> kHistoryTexts{"undo", "redo"};

// The match is exact and case-sensitive, and the position found becomes the enumeration value:
// "set" is at index 3 of the component words, so it gives the value 3, while "Set" gives nullopt.
template <class Kind, std::size_t N>
std::optional<Kind> from_raw(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

// An empty field still gets its separators, so later fields keep their positions: "a", "" and "b"
// become a, two TABs, b. Fields are joined as they are, so callers must clean free text first or a
// TAB inside it would split the field.
std::string joinedFields(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += fields[i];
  }
  return line;
}

std::string revisionText(std::uint64_t revision) { return std::to_string(revision); }

// The first three numbers of a translation when they can be sent: a
// non-finite number would reach the server as text it cannot read back, so
// the whole translation is left out instead.
std::optional<std::array<double, 3>> sendableTranslation(const std::optional<std::vector<double>>& translation) {
  // A list of fewer than three numbers counts as no translation; numbers after the third are
  // ignored.
  if (!translation || translation->size() < 3) return std::nullopt;
  const std::array<double, 3> xyz{(*translation)[0], (*translation)[1], (*translation)[2]};
  for (const double value : xyz) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return xyz;
}

// The kind word and the fields of one edit, in the order both the helper's
// line and a one-shot run list them. The line cleans each text field; an
// argument list passes them on as they are.
std::vector<std::string> componentOperationFields(const ComponentAtomicOperation& operation) {
  // Kind, entity path and component type lead for every kind, so a line always has at least these
  // three fields after its head. stdioBatchCommand relies on that when it cuts the head off.
  std::vector<std::string> fields{std::string(rawValue(operation.kind)), operation.entityPath, operation.componentType};
  switch (operation.kind) {
    case ComponentOperationKind::add:
    case ComponentOperationKind::remove:
      break;
    // Neither kind names a property, so the value directly follows the component type.
    case ComponentOperationKind::enable:
    case ComponentOperationKind::reorder:
      fields.push_back(operation.value);
      break;
    case ComponentOperationKind::set:
      fields.push_back(operation.propertyName);
      fields.push_back(operation.value);
      break;
    case ComponentOperationKind::reset:
      fields.push_back(operation.propertyName);
      break;
  }
  return fields;
}

std::vector<std::string> assetOperationFields(const AssetAtomicOperation& operation) {
  std::vector<std::string> fields{std::string(rawValue(operation.kind)), operation.name};
  if (operation.kind == AssetOperationKind::replace) {
    fields.push_back(operation.assetKind);
    fields.push_back(operation.sourceURI);
    // The optional URI comes last, so leaving it out shifts no other field.
    if (!operation.storeURI.empty()) fields.push_back(operation.storeURI);
  }
  return fields;
}

// A rename travels as a reparent under the same parent. An add's asset name
// is left out when empty, else written after `assetPrefix` (the line's
// reader finds it by its "asset=" prefix; a one-shot run takes it bare).
std::vector<std::string> primOperationFields(const PrimAtomicOperation& operation, std::string_view assetPrefix) {
  switch (operation.kind) {
    case PrimOperationKind::add: {
      std::vector<std::string> fields{"add", operation.parentPath, operation.primName, operation.primitiveKind};
      if (!operation.assetName.empty()) fields.push_back(std::string(assetPrefix) + operation.assetName);
      return fields;
    }
    case PrimOperationKind::reference:
      return {"reference", operation.parentPath, operation.primName, operation.referenceURI};
    // Unlike an add, a payload always writes its asset name, even when empty, and without the
    // prefix, so it is always the fifth field.
    case PrimOperationKind::payload:
      return {"payload", operation.parentPath, operation.primName, operation.payloadURI, operation.assetName};
    case PrimOperationKind::delete_:
    case PrimOperationKind::reset:
      return {std::string(rawValue(operation.kind)), operation.sourcePath};
    case PrimOperationKind::duplicate:
      return {"duplicate", operation.sourcePath, operation.parentPath, operation.primName};
    case PrimOperationKind::reparent:
    case PrimOperationKind::rename:
      return {"reparent", operation.sourcePath, operation.parentPath, operation.primName};
    case PrimOperationKind::setInstanceable:
      return {"set-instanceable", operation.sourcePath, operation.instanceable ? "true" : "false"};
  }
  // Reached only with a value that is none of the enumerators; the edit then contributes no
  // fields.
  return {};
}

// Kind words, "true" and "false" hold no TAB or line break, so cleaning a
// whole field list leaves them as they are.
void appendCleaned(std::vector<std::string>& line, const std::vector<std::string>& fields) {
  // Appends to the line, so the head fields already in it, such as the family word and the
  // revision, stay in front.
  for (const std::string& field : fields) line.push_back(cleanedCommandField(field));
}

std::vector<std::string> withBase(std::string_view address, std::uint64_t revision, std::string_view author,
                                  std::string_view workspace, std::vector<std::string> operationArguments) {
  // The base arguments end with the address and the revision, so the operation's flag and fields
  // follow those two.
  std::vector<std::string> arguments = editClientBaseArguments(author, workspace, address, revision);
  for (auto& argument : operationArguments) arguments.push_back(std::move(argument));
  return arguments;
}

}  // namespace

// Each TAB, line feed or carriage return becomes one space, so the length never changes: a CR LF
// pair gives two spaces. Without this, a name holding a TAB would add a field to the command line,
// and a line break would end the command early.
std::string cleanedCommandField(std::string_view text) {
  std::string cleaned(text);
  for (char& c : cleaned) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return cleaned;
}

// The options come first, then address and revision as bare arguments. An empty workspace is sent
// as "main"; an empty author is passed on as an empty argument.
std::vector<std::string> editClientBaseArguments(std::string_view author, std::string_view workspace,
                                                 std::string_view address, std::uint64_t revision) {
  return {"--json",
          "--author",
          std::string(author),
          "--workspace",
          workspace.empty() ? std::string("main") : std::string(workspace),
          std::string(address),
          revisionText(revision)};
}

// Asset.

std::string AssetAtomicOperation::replacementKey() const {
  // The source URI and the asset kind are not in the key, so two replacements with the same name
  // and store URI share it even when their sources differ.
  return "asset:" + std::string(rawValue(kind)) + ":" + name + ":" + storeURI;
}

std::string AssetAtomicOperation::label() const { return std::string(rawValue(kind)) + " " + name; }

// Removing Crate at revision 7 gives the fields asset, 7, remove, Crate.
std::string AssetAtomicOperation::stdioCommand(std::uint64_t revision) const {
  std::vector<std::string> fields{"asset", revisionText(revision)};
  appendCleaned(fields, assetOperationFields(*this));
  return joinedFields(fields);
}

// Fields go in uncleaned: each is an argument of its own, so a TAB or line break in a name can't
// be taken for a separator.
std::vector<std::string> AssetAtomicOperation::arguments(std::string_view address, std::uint64_t revision,
                                                         std::string_view author, std::string_view workspace) const {
  std::vector<std::string> operation{"--asset-op"};
  for (std::string& field : assetOperationFields(*this)) operation.push_back(std::move(field));
  return withBase(address, revision, author, workspace, std::move(operation));
}

// Component.

std::string ComponentAtomicOperation::replacementKey() const {
  // The key names the state an edit writes, not the edit itself. Add and remove share the
  // lifecycle key, and set and reset of one property share theirs, so the newer of such a pair can
  // replace the older. A reorder leaves out the component type, which gives one order key per
  // entity. The value is in none of the keys.
  const std::string head = "component:" + entityPath;
  switch (kind) {
    case ComponentOperationKind::add:
    case ComponentOperationKind::remove:
      return head + ":" + componentType + ":lifecycle";
    case ComponentOperationKind::enable:
      return head + ":" + componentType + ":enabled";
    case ComponentOperationKind::set:
    case ComponentOperationKind::reset:
      return head + ":" + componentType + ":" + propertyName;
    case ComponentOperationKind::reorder:
      return head + ":order";
  }
  return head;
}

std::string ComponentAtomicOperation::label() const { return componentType; }

// Tells whether an edit counts as a change to the stage's structure. Only enable and most sets do
// not. Setting "asset" on MeshAsset gives true, setting another property on it gives false, and on
// Script any property gives true. A reset gives true whatever the property, even where a set of
// the same property gives false.
bool ComponentAtomicOperation::changesStageStructure() const {
  switch (kind) {
    case ComponentOperationKind::enable:
      return false;
    case ComponentOperationKind::set:
      return componentType == "Script" || (componentType == "MeshAsset" && propertyName == "asset") ||
             (componentType == "MaterialBinding" && propertyName == "material");
    case ComponentOperationKind::add:
    case ComponentOperationKind::remove:
    case ComponentOperationKind::reset:
    case ComponentOperationKind::reorder:
      return true;
  }
  return true;
}

std::string ComponentAtomicOperation::stdioCommand(std::uint64_t revision) const {
  std::vector<std::string> fields{"component", revisionText(revision)};
  appendCleaned(fields, componentOperationFields(*this));
  return joinedFields(fields);
}

// Writes the word "components", the revision and the number of edits, then the fields of each edit
// in list order. An empty list gives a count of 0 and nothing after it.
std::string ComponentAtomicOperation::stdioBatchCommand(std::uint64_t revision,
                                                        const std::vector<ComponentAtomicOperation>& operations) {
  std::string line = "components\t" + revisionText(revision) + "\t" + std::to_string(operations.size());
  for (const ComponentAtomicOperation& operation : operations) {
    // The single line's fields after "component" and the revision.
    const std::string single = operation.stdioCommand(revision);
    // The inner find gives the TAB after "component", the outer one the TAB after the revision. At
    // revision 7 these are at 9 and 11, so the cut starts at 11. That TAB is kept and separates
    // this edit from what is already on the line.
    line += single.substr(single.find('\t', single.find('\t') + 1));
  }
  return line;
}

std::vector<std::string> ComponentAtomicOperation::arguments(std::string_view address, std::uint64_t revision,
                                                             std::string_view author,
                                                             std::string_view workspace) const {
  std::vector<std::string> operation{"--component-op"};
  for (std::string& field : componentOperationFields(*this)) operation.push_back(std::move(field));
  return withBase(address, revision, author, workspace, std::move(operation));
}

// Layer.

std::string LayerAtomicOperation::replacementKey() const {
  // An add is keyed by name, the other kinds by identifier, except active, which has one key for
  // all layers. A move includes its direction, so moves of one layer in different directions stay
  // separate. A mute leaves out the muted flag, so disabling and then enabling a layer gives the
  // same key twice.
  switch (kind) {
    case LayerOperationKind::add:
      return "layer:add:" + name;
    case LayerOperationKind::move:
      return "layer:move:" + identifier + ":" + direction;
    case LayerOperationKind::active:
      return "layer:active";  // only the newest active-layer choice matters
    case LayerOperationKind::remove:
    case LayerOperationKind::mute:
    case LayerOperationKind::clear:
    case LayerOperationKind::mergeDown:
      break;
  }
  return "layer:" + std::string(rawValue(kind)) + ":" + identifier;
}

std::string LayerAtomicOperation::label() const {
  switch (kind) {
    case LayerOperationKind::add:
      return "add layer";
    case LayerOperationKind::remove:
      return "remove layer";
    case LayerOperationKind::move:
      return "move layer";
    case LayerOperationKind::mute:
      // The mute kind covers both directions; the flag picks the wording.
      return muted ? "disable layer" : "enable layer";
    case LayerOperationKind::active:
      return "set active layer";
    case LayerOperationKind::clear:
      return "clear layer";
    case LayerOperationKind::mergeDown:
      return "merge layer down";
  }
  return "layer";
}

std::vector<std::string> LayerAtomicOperation::arguments(std::string_view address, std::uint64_t revision,
                                                         std::string_view author, std::string_view workspace) const {
  // The kind word directly follows the flag, and what comes after depends on the kind: a name for
  // add, an identifier for the others, with a direction or a muted flag as an extra argument for
  // move and mute.
  std::vector<std::string> operation{"--layer-op", std::string(rawValue(kind))};
  switch (kind) {
    case LayerOperationKind::add:
      operation.push_back(name);
      // An optional switch after the layer name; when the flag is false nothing is written, not a
      // "false".
      if (moveRootContentToBaseLayer) operation.emplace_back("--move-root-content-to-base-layer");
      break;
    case LayerOperationKind::move:
      operation.push_back(identifier);
      operation.push_back(direction);
      break;
    case LayerOperationKind::mute:
      operation.push_back(identifier);
      operation.emplace_back(muted ? "true" : "false");
      break;
    case LayerOperationKind::remove:
    case LayerOperationKind::active:
    case LayerOperationKind::clear:
    case LayerOperationKind::mergeDown:
      operation.push_back(identifier);
      break;
  }
  return withBase(address, revision, author, workspace, std::move(operation));
}

// Prim.

std::string PrimAtomicOperation::replacementKey() const {
  // Joins the kind and seven text fields, empty ones included, so each field keeps its place and
  // two prim edits share a key only when these texts and the translation agree. The kind keeps a
  // rename apart from a reparent, though both are sent as "reparent". The instanceable flag is not
  // part of the key, so turning it on and then off for one prim gives equal keys.
  std::string key = "prim:" + std::string(rawValue(kind));
  for (const std::string* field :
       {&parentPath, &primName, &primitiveKind, &referenceURI, &payloadURI, &assetName, &sourcePath}) {
    key += ":" + *field;
  }
  key += ":[";
  // All the numbers are listed here, not just the three that are sent. No translation and an empty
  // one both give "[]".
  if (initialTranslation) {
    for (std::size_t i = 0; i < initialTranslation->size(); ++i) {
      if (i > 0) key += ", ";
      key += shortestDecimal((*initialTranslation)[i]);
    }
  }
  return key + "]";
}

// Names the prim by primName for the kinds that place a new one and by sourcePath for those that
// act on an existing one. Reparent and rename get different words here, although their commands
// are the same.
std::string PrimAtomicOperation::label() const {
  switch (kind) {
    case PrimOperationKind::add:
      return primitiveKind + " " + primName;
    case PrimOperationKind::reference:
      return "reference " + primName;
    case PrimOperationKind::payload:
      return "payload " + primName;
    case PrimOperationKind::delete_:
      return "delete " + sourcePath;
    case PrimOperationKind::reset:
      return "reset " + sourcePath;
    case PrimOperationKind::duplicate:
      return "duplicate " + sourcePath;
    case PrimOperationKind::reparent:
      return "move " + sourcePath;
    case PrimOperationKind::rename:
      return "rename " + sourcePath;
    case PrimOperationKind::setInstanceable:
      return (instanceable ? "instance " : "de-instance ") + sourcePath;
  }
  return sourcePath;
}

std::string PrimAtomicOperation::createdPath() const {
  // The root already ends in a slash, so it gets special treatment: "/" and "Crate" give "/Crate",
  // not "//Crate", while "/World" gives "/World/Crate".
  return parentPath == "/" ? "/" + primName : parentPath + "/" + primName;
}

// The path to select once the edit is accepted, or nullopt where the edit asks for no change of
// selection. A deleted prim can't stay selected, so its parent is chosen. The other kinds, reset
// included, build the path from parentPath and primName, not from sourcePath, so those two must be
// filled in for them.
std::optional<std::string> PrimAtomicOperation::selectedPathAfterAccept() const {
  if (kind == PrimOperationKind::setInstanceable) return std::nullopt;
  if (kind == PrimOperationKind::delete_) return parentPath;
  return createdPath();
}

std::vector<std::string> PrimAtomicOperation::arguments(std::string_view address, std::uint64_t revision,
                                                        std::string_view author, std::string_view workspace) const {
  std::vector<std::string> operation{"--prim-op"};
  // The empty prefix makes an add's asset name a bare argument, where the batch line writes it
  // after "asset=".
  for (std::string& field : primOperationFields(*this, "")) operation.push_back(std::move(field));
  // Only the kinds that place a new prim take a starting translation.
  const bool placed =
      kind == PrimOperationKind::add || kind == PrimOperationKind::reference || kind == PrimOperationKind::payload;
  if (placed) {
    // When the translation can't be sent, the option is left out with its numbers, and the edit
    // itself still goes through with its other arguments. A sendable one adds four arguments: the
    // option and three numbers.
    if (const auto xyz = sendableTranslation(initialTranslation)) {
      operation.emplace_back("--initial-translation");
      for (const double value : *xyz) operation.push_back(shortestDecimal(value));
    }
  }
  return withBase(address, revision, author, workspace, std::move(operation));
}

// Builds one line for the whole list: "prims", the revision, the number of edits, then each edit's
// fields in order with its translation after them. The kind is not checked before a translation is
// added, unlike in arguments(), so here it follows any edit that carries one.
std::string PrimAtomicOperation::stdioBatchCommand(std::uint64_t revision,
                                                   const std::vector<PrimAtomicOperation>& operations) {
  std::vector<std::string> fields{"prims", revisionText(revision), std::to_string(operations.size())};
  for (const PrimAtomicOperation& operation : operations) {
    appendCleaned(fields, primOperationFields(operation, "asset="));
    // Last for every kind: the helper reads it by its prefix.
    if (const auto xyz = sendableTranslation(operation.initialTranslation)) {
      // The three numbers form a single field, joined by commas so that no TAB splits them. The
      // text is made from finite numbers, so it is not cleaned.
      fields.push_back("translation=" + shortestDecimal((*xyz)[0]) + "," + shortestDecimal((*xyz)[1]) + "," +
                       shortestDecimal((*xyz)[2]));
    }
  }
  return joinedFields(fields);
}

// USD property.

std::string UsdPropertyAtomicOperation::replacementKey() const {
  // Kind and value are left out, so a set and a reset of the same property on the same prim share
  // a key and the later one can replace the earlier.
  return "usd-property:" + primPath + ":" + propertyName;
}

std::string UsdPropertyAtomicOperation::label() const { return std::string(rawValue(kind)) + " " + propertyName; }

std::string UsdPropertyAtomicOperation::stdioCommand(std::uint64_t revision) const {
  std::vector<std::string> fields{"usd-property", revisionText(revision), std::string(rawValue(kind)),
                                  cleanedCommandField(primPath), cleanedCommandField(propertyName)};
  // A reset ends after the property name. A set always has the value field, so an empty value
  // still leaves a TAB at the end of the line, which keeps it distinct from a missing field.
  if (kind == UsdPropertyOperationKind::set) fields.push_back(cleanedCommandField(value));
  return joinedFields(fields);
}

std::vector<std::string> UsdPropertyAtomicOperation::arguments(std::string_view address, std::uint64_t revision,
                                                               std::string_view author,
                                                               std::string_view workspace) const {
  std::vector<std::string> operation{"--usd-property-op", std::string(rawValue(kind)), primPath, propertyName};
  if (kind == UsdPropertyOperationKind::set) {
    // Splits the value at its commas into one argument per part, where the line form sends it
    // whole. Empty parts are dropped: "1,,2" gives "1" and "2", and an empty value gives no
    // argument. Spaces are kept, so "1, 2" gives "1" and " 2".
    std::size_t start = 0;
    // The test allows start to equal the size, which happens after a trailing comma: "1," leaves
    // start at 2, finds no further comma, adds nothing and stops.
    while (start <= value.size()) {
      const std::size_t comma = value.find(',', start);
      const std::size_t end = comma == std::string::npos ? value.size() : comma;
      if (end > start) operation.push_back(value.substr(start, end - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return withBase(address, revision, author, workspace, std::move(operation));
}

// History.

std::string HistoryAtomicOperation::replacementKey() const { return "history:" + std::string(rawValue(kind)); }

std::string HistoryAtomicOperation::label() const { return kind == HistoryOperationKind::undo ? "Undo" : "Redo"; }

std::string HistoryAtomicOperation::stdioCommand(std::uint64_t revision) const {
  // A number and fixed words can't hold a TAB, so nothing needs cleaning.
  return joinedFields({"history", revisionText(revision), std::string(rawValue(kind))});
}

// Over the variant.

std::string replacementKey(const AtomicOperation& operation) {
  // The generic lambda is compiled for each alternative, so a type added to the variant must have
  // replacementKey() and label() or this stops building.
  return std::visit([](const auto& payload) { return payload.replacementKey(); }, operation);
}

std::string label(const AtomicOperation& operation) {
  return std::visit([](const auto& payload) { return payload.label(); }, operation);
}

// Only prim edits can ask for a new selection; every other kind of edit gives nullopt.
std::optional<std::string> selectedPathAfterAccept(const AtomicOperation& operation) {
  if (const auto* prim = std::get_if<PrimAtomicOperation>(&operation)) return prim->selectedPathAfterAccept();
  return std::nullopt;
}

CoalescingClass coalescingClass(const AtomicOperation& operation) {
  // The numbers are positions in the variant: asset 0, component 1, layer 2, prim 3, USD property
  // 4, with anything else taken as history. Reordering the alternatives or inserting one means
  // changing these cases too, since most of them would still compile and return the wrong class.
  switch (operation.index()) {
    case 0:
      return CoalescingClass::asset;
    case 1:
      switch (std::get<ComponentAtomicOperation>(operation).kind) {
        case ComponentOperationKind::add:
        case ComponentOperationKind::remove:
          return CoalescingClass::componentLifecycle;
        case ComponentOperationKind::enable:
          return CoalescingClass::componentEnabled;
        case ComponentOperationKind::set:
        case ComponentOperationKind::reset:
          return CoalescingClass::componentProperty;
        case ComponentOperationKind::reorder:
          return CoalescingClass::componentOrder;
      }
      return CoalescingClass::componentProperty;
    case 2:
      return CoalescingClass::layer;
    case 3:
      return CoalescingClass::prim;
    case 4:
      return CoalescingClass::usdProperty;
    default:
      return CoalescingClass::history;
  }
}

// The key alone is not enough. Setting a Light property called "enabled" and enabling that Light
// on the same entity both give a key ending in ":Light:enabled", but their classes are
// componentProperty and componentEnabled, so they are kept apart.
bool coalesces(const AtomicOperation& earlier, const AtomicOperation& later) {
  return coalescingClass(earlier) == coalescingClass(later) && replacementKey(earlier) == replacementKey(later);
}

// Tells whether an edit just writes a property, so that repeating it leaves the same result. Both
// USD property kinds count, reset included, while of the component kinds only enable and set do; a
// component reset gives false.
bool operationIsIdempotentPropertyWrite(const AtomicOperation& operation) {
  if (std::holds_alternative<UsdPropertyAtomicOperation>(operation)) return true;
  if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
    return component->kind == ComponentOperationKind::enable || component->kind == ComponentOperationKind::set;
  }
  return false;
}

// These lookups don't check the index, so the kind must be a declared enumerator; a value cast
// from an outside number could read past the table. The views returned point at string literals
// and stay valid for the whole run.
std::string_view rawValue(ComponentOperationKind kind) { return kComponentTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(PrimOperationKind kind) { return kPrimTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(LayerOperationKind kind) { return kLayerTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(UsdPropertyOperationKind kind) { return kUsdPropertyTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(AssetOperationKind kind) { return kAssetTexts[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(HistoryOperationKind kind) { return kHistoryTexts[static_cast<std::size_t>(kind)]; }

// The parsers go back from word to kind and give nullopt for an unknown word. The same word can
// belong to several families: "remove" is a component, a layer and an asset kind, so the caller
// has to know the family before choosing a parser.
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
