// What each edit record derives: coalescing keys and classes, labels, the
// created and selected paths, whether a component edit changes the stage's
// structure, the helper's command lines and the one-shot argument lists.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {
namespace {

// Builds a component edit on one fixed entity. The type comes last among the parameters, so rows
// that keep Script can leave it out.
ComponentAtomicOperation component(ComponentOperationKind kind, std::string property = "", std::string value = "",
                                   std::string type = "Script") {
  // Filled by position: kind, entity path, component type, property name, value. The parameters
  // come in another order, and four of these five are texts, so two swapped here would still
  // compile.
  return {kind, "/World/Spinner", std::move(type), std::move(property), std::move(value)};
}

// Fills in both the new place (/World and B) and the source path, whatever the kind, so an
// expectation also shows which of them a kind uses: an add is labelled by B, a delete by /World/A.
PrimAtomicOperation prim(PrimOperationKind kind) {
  PrimAtomicOperation operation;
  operation.kind = kind;
  operation.parentPath = "/World";
  operation.primName = "B";
  operation.sourcePath = "/World/A";
  return operation;
}

// The two names differ so that expectations can tell them apart: add is keyed by Props, remove by
// Props.usda. The flags are `muted`, here true, and then `moveRootContentToBaseLayer`.
LayerAtomicOperation layer(LayerOperationKind kind) {
  return {kind, "Props.usda", "Props", "up", true, false};
}

// Splits at tabs and keeps empty fields: "a", two tabs and "b" give three fields, and a line that
// ends in a tab gives an empty last one. Dropping them would hide a field that was written empty.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // For the last field `tab` is npos, and npos minus `start` is at least the length that is
    // left, which substr cuts to the end of the line. After a trailing tab `start` equals the
    // line's size, which substr still takes and answers with an empty text.
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// What the one-shot lists open with when called as `args` does in OneShotLists: that call passes
// an empty workspace, which is expected to come out as main.
const std::vector<std::string> kBase{"--json", "--author", "alice", "--workspace", "main", "grpc://h:1", "0"};

// Puts an operation's own arguments after the shared ones. As whole lists are compared, this pins
// the order too, not just which arguments are there.
std::vector<std::string> withBase(std::vector<std::string> operation) {
  std::vector<std::string> all = kBase;
  all.insert(all.end(), operation.begin(), operation.end());
  return all;
}

TEST(AtomicOperationKeys, EveryFamilyAndKind) {
  PrimAtomicOperation placed = prim(PrimOperationKind::add);
  placed.primitiveKind = "Cube";
  // Three ways of writing a number in a key: 1 gains a fraction and becomes 1.0, -0.25 stays as it
  // is, and 1e-05 keeps its exponent form.
  placed.initialTranslation = std::vector<double>{1, -0.25, 1e-05};
  // A list that is set but empty ends the key in [], just as the delete row does, where the list
  // was never set.
  PrimAtomicOperation emptyList = prim(PrimOperationKind::add);
  emptyList.initialTranslation = std::vector<double>{};
  // Opposite component edits meet in one key: add and remove both end in lifecycle, set and reset
  // both in the property name. The key for reorder holds the entity but neither the component type
  // nor the position.
  const struct {
    AtomicOperation operation;
    std::string key;
  } rows[] = {
      {AssetAtomicOperation{AssetOperationKind::replace, "Tree", "mesh", "file:///a", ""}, "asset:replace:Tree:"},
      {AssetAtomicOperation{AssetOperationKind::remove, "Tree", "", "", "store://x"}, "asset:remove:Tree:store://x"},
      {component(ComponentOperationKind::add), "component:/World/Spinner:Script:lifecycle"},
      {component(ComponentOperationKind::remove), "component:/World/Spinner:Script:lifecycle"},
      {component(ComponentOperationKind::enable, "", "true"), "component:/World/Spinner:Script:enabled"},
      {component(ComponentOperationKind::set, "speed", "2"), "component:/World/Spinner:Script:speed"},
      {component(ComponentOperationKind::reset, "speed"), "component:/World/Spinner:Script:speed"},
      {component(ComponentOperationKind::reorder, "", "3"), "component:/World/Spinner:order"},
      {layer(LayerOperationKind::add), "layer:add:Props"},
      {layer(LayerOperationKind::remove), "layer:remove:Props.usda"},
      {layer(LayerOperationKind::move), "layer:move:Props.usda:up"},
      {layer(LayerOperationKind::mute), "layer:mute:Props.usda"},
      {layer(LayerOperationKind::active), "layer:active"},
      {layer(LayerOperationKind::clear), "layer:clear:Props.usda"},
      {layer(LayerOperationKind::mergeDown), "layer:merge-down:Props.usda"},
      {placed, "prim:add:/World:B:Cube::::/World/A:[1.0, -0.25, 1e-05]"},
      {prim(PrimOperationKind::delete_), "prim:delete:/World:B:::::/World/A:[]"},
      {emptyList, "prim:add:/World:B:::::/World/A:[]"},
      {UsdPropertyAtomicOperation{UsdPropertyOperationKind::reset, "/World/A", "radius", ""},
       "usd-property:/World/A:radius"},
      {HistoryAtomicOperation{HistoryOperationKind::undo}, "history:undo"},
      {HistoryAtomicOperation{HistoryOperationKind::redo}, "history:redo"},
  };
  for (const auto& row : rows) EXPECT_EQ(replacementKey(row.operation), row.key);
}

// Equal keys are needed but not enough. An add and a set of a property named lifecycle both have
// the key component:/World/Spinner:Script:lifecycle, yet they must stay two edits. Undo and redo
// already differ in their keys.
TEST(AtomicOperationKeys, CoalescingNeedsKeyAndClass) {
  // The pair differs in the flag alone and is expected to coalesce, so the flag's value must stay
  // out of both key and class.
  PrimAtomicOperation on = prim(PrimOperationKind::setInstanceable);
  on.instanceable = true;
  PrimAtomicOperation off = on;
  off.instanceable = false;
  const struct {
    AtomicOperation earlier;
    AtomicOperation later;
    bool coalesce;
  } rows[] = {
      // An enabled switch and a property that happens to be named "enabled"
      // share a key text, but are different edits.
      {component(ComponentOperationKind::enable, "", "false"), component(ComponentOperationKind::set, "enabled", "1"),
       false},
      {component(ComponentOperationKind::add), component(ComponentOperationKind::set, "lifecycle", "x"), false},
      {component(ComponentOperationKind::add), component(ComponentOperationKind::remove), true},
      {component(ComponentOperationKind::set, "speed", "1"), component(ComponentOperationKind::reset, "speed"), true},
      {UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/A", "r", "1"},
       UsdPropertyAtomicOperation{UsdPropertyOperationKind::reset, "/A", "r", ""}, true},
      {on, off, true},
      {LayerAtomicOperation{LayerOperationKind::active, "A", "", "", false, false},
       LayerAtomicOperation{LayerOperationKind::active, "B", "", "", false, false}, true},
      {HistoryAtomicOperation{HistoryOperationKind::undo}, HistoryAtomicOperation{HistoryOperationKind::undo}, true},
      {HistoryAtomicOperation{HistoryOperationKind::undo}, HistoryAtomicOperation{HistoryOperationKind::redo}, false},
  };
  for (const auto& row : rows) {
    // The key is printed because a bare mismatch of true and false would not tell which pair
    // failed.
    EXPECT_EQ(coalesces(row.earlier, row.later), row.coalesce) << replacementKey(row.earlier);
  }
}

// Add, reference and payload are labelled by the new name, B. The other prim kinds start from an
// existing prim and show its path, /World/A; that includes rename and duplicate, which also carry
// a new name. A component edit shows its type alone, so setting speed reads just Script.
TEST(AtomicOperationLabels, EveryFamilyAndKind) {
  PrimAtomicOperation added = prim(PrimOperationKind::add);
  added.primitiveKind = "Cube";
  // Only the true case needs its own record: `prim` leaves the flag at its default, which reads as
  // de-instance.
  PrimAtomicOperation instanced = prim(PrimOperationKind::setInstanceable);
  instanced.instanceable = true;
  // A mute edit is worded by its flag. `layer` sets it to true, which reads as disable layer, so
  // it has to be cleared here to get enable layer.
  LayerAtomicOperation unmuted = layer(LayerOperationKind::mute);
  unmuted.muted = false;
  const struct {
    AtomicOperation operation;
    std::string label;
  } rows[] = {
      {AssetAtomicOperation{AssetOperationKind::replace, "Tree", "", "", ""}, "replace Tree"},
      {component(ComponentOperationKind::set, "speed", "2"), "Script"},
      {layer(LayerOperationKind::add), "add layer"},
      {layer(LayerOperationKind::remove), "remove layer"},
      {layer(LayerOperationKind::move), "move layer"},
      {layer(LayerOperationKind::mute), "disable layer"},
      {unmuted, "enable layer"},
      {layer(LayerOperationKind::active), "set active layer"},
      {layer(LayerOperationKind::clear), "clear layer"},
      {layer(LayerOperationKind::mergeDown), "merge layer down"},
      {added, "Cube B"},
      {prim(PrimOperationKind::reference), "reference B"},
      {prim(PrimOperationKind::payload), "payload B"},
      {prim(PrimOperationKind::delete_), "delete /World/A"},
      {prim(PrimOperationKind::reset), "reset /World/A"},
      {prim(PrimOperationKind::duplicate), "duplicate /World/A"},
      {prim(PrimOperationKind::reparent), "move /World/A"},
      {prim(PrimOperationKind::rename), "rename /World/A"},
      {instanced, "instance /World/A"},
      {prim(PrimOperationKind::setInstanceable), "de-instance /World/A"},
      {UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/A", "radius", "1"}, "set radius"},
      {HistoryAtomicOperation{HistoryOperationKind::undo}, "Undo"},
      {HistoryAtomicOperation{HistoryOperationKind::redo}, "Redo"},
  };
  for (const auto& row : rows) EXPECT_EQ(label(row.operation), row.label);
}

TEST(AtomicOperationPaths, CreatedAndSelectedAfterAccept) {
  // The root is the special case of the join: parent, slash and name put together plainly would
  // give //B here instead of /B.
  PrimAtomicOperation underRoot = prim(PrimOperationKind::add);
  underRoot.parentPath = "/";
  EXPECT_EQ(underRoot.createdPath(), "/B");
  EXPECT_EQ(prim(PrimOperationKind::add).createdPath(), "/World/B");
  // The deleted prim is gone, so the selection goes to /World. A rename instead selects the prim
  // at its new path.
  EXPECT_EQ(selectedPathAfterAccept(prim(PrimOperationKind::delete_)), "/World");
  EXPECT_EQ(selectedPathAfterAccept(prim(PrimOperationKind::rename)), "/World/B");
  // No value means that the edit names no path to select: switching the flag neither makes nor
  // moves a prim, and a component edit stays on its entity.
  EXPECT_EQ(selectedPathAfterAccept(prim(PrimOperationKind::setInstanceable)), std::nullopt);
  EXPECT_EQ(selectedPathAfterAccept(component(ComponentOperationKind::add)), std::nullopt);
}

// For a set, the type and the property decide together. On MeshAsset, asset counts and scale does
// not; on MaterialBinding, material counts and asset does not. So neither a list of types nor a
// list of property names would be enough by itself.
TEST(AtomicOperationStructure, WhichComponentEditsChangeTheStage) {
  const struct {
    ComponentAtomicOperation operation;
    bool changes;
  } rows[] = {
      {component(ComponentOperationKind::add, "", "", "Light"), true},
      {component(ComponentOperationKind::remove, "", "", "Light"), true},
      {component(ComponentOperationKind::reset, "intensity", "", "Light"), true},
      {component(ComponentOperationKind::reorder, "", "1", "Light"), true},
      {component(ComponentOperationKind::enable, "", "true", "Script"), false},
      {component(ComponentOperationKind::set, "speed", "2", "Script"), true},
      {component(ComponentOperationKind::set, "asset", "a", "MeshAsset"), true},
      {component(ComponentOperationKind::set, "scale", "2", "MeshAsset"), false},
      {component(ComponentOperationKind::set, "material", "m", "MaterialBinding"), true},
      {component(ComponentOperationKind::set, "asset", "m", "MaterialBinding"), false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.operation.changesStageStructure(), row.changes) << row.operation.componentType;
  }
}

// Tabs separate the fields, so a value may not bring its own. The text a, tab, b, newline, c,
// carriage return must arrive as the single field "a b c ", with one space for each control
// character, the last included.
TEST(EditCommandLines, SingleOperationLines) {
  const struct {
    std::string line;
    // The second field is the number passed to `stdioCommand`. The history row passes the largest
    // unsigned 64-bit value, which would come out as -1 if it went through a signed type on the
    // way.
    std::vector<std::string> fields;
  } rows[] = {
      {component(ComponentOperationKind::set, "speed", "a\tb\nc\r").stdioCommand(12),
       {"component", "12", "set", "/World/Spinner", "Script", "speed", "a b c "}},
      {component(ComponentOperationKind::add, "speed", "x").stdioCommand(0),
       {"component", "0", "add", "/World/Spinner", "Script"}},
      {component(ComponentOperationKind::enable, "", "false").stdioCommand(1),
       {"component", "1", "enable", "/World/Spinner", "Script", "false"}},
      {component(ComponentOperationKind::reset, "speed").stdioCommand(1),
       {"component", "1", "reset", "/World/Spinner", "Script", "speed"}},
      {component(ComponentOperationKind::reorder, "", "2").stdioCommand(1),
       {"component", "1", "reorder", "/World/Spinner", "Script", "2"}},
      {UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/A", "xformOp:translate", "1,,2"}.stdioCommand(3),
       {"usd-property", "3", "set", "/A", "xformOp:translate", "1,,2"}},
      {UsdPropertyAtomicOperation{UsdPropertyOperationKind::reset, "/A", "r", "9"}.stdioCommand(3),
       {"usd-property", "3", "reset", "/A", "r"}},
      {HistoryAtomicOperation{HistoryOperationKind::redo}.stdioCommand(18446744073709551615ull),
       {"history", "18446744073709551615", "redo"}},
      {AssetAtomicOperation{AssetOperationKind::replace, "Tree", "mesh", "file:///t", ""}.stdioCommand(4),
       {"asset", "4", "replace", "Tree", "mesh", "file:///t"}},
      {AssetAtomicOperation{AssetOperationKind::replace, "Tree", "mesh", "file:///t", "s://1"}.stdioCommand(4),
       {"asset", "4", "replace", "Tree", "mesh", "file:///t", "s://1"}},
      {AssetAtomicOperation{AssetOperationKind::remove, "Tree", "mesh", "file:///t", "s://1"}.stdioCommand(4),
       {"asset", "4", "remove", "Tree"}},
  };
  for (const auto& row : rows) EXPECT_EQ(fields(row.line), row.fields) << row.line;
  // Property and value are both empty here, so the line has to end in the tab before the value. A
  // writer that left out empty fields would end it with the t of Script.
  EXPECT_EQ(component(ComponentOperationKind::set, "", "").stdioCommand(1).back(), '\t');  // empty value stays
}

// A batch is one line: prims, the number passed in, the count of operations, and then the fields
// of each operation in turn with no mark between them. An empty batch still writes its count, 0.
TEST(EditCommandLines, PrimsBatch) {
  PrimAtomicOperation added = prim(PrimOperationKind::add);
  added.primitiveKind = "Cube";
  // The tab must become a space, giving asset=Tree A. Left as it is, it would cut this field in
  // two and shift the ones after it.
  added.assetName = "Tree\tA";
  // Only the first three numbers are written, as translation=1.0,2.5,-3.0; the 99 is dropped.
  added.initialTranslation = std::vector<double>{1, 2.5, -3, 99};
  PrimAtomicOperation twoNumbers = prim(PrimOperationKind::reference);
  twoNumbers.referenceURI = "file:///r.usda";
  // Two numbers make no position, so the whole translation field is left out rather than filled up
  // with a zero.
  twoNumbers.initialTranslation = std::vector<double>{1, 2};
  PrimAtomicOperation notFinite = prim(PrimOperationKind::payload);
  // One NaN among the three also drops the whole field. The two empty fields in the expected row
  // belong to the payload itself and hold their places although nothing was set for them.
  notFinite.initialTranslation = std::vector<double>{1, std::numeric_limits<double>::quiet_NaN(), 3};
  PrimAtomicOperation instanced = prim(PrimOperationKind::setInstanceable);
  instanced.instanceable = true;
  // Rename goes out under the word reparent, with the old path, the parent and the new name. In
  // the last row set-instanceable follows straight after the path of the delete, which has just
  // that one field.
  const struct {
    std::vector<PrimAtomicOperation> operations;
    std::vector<std::string> fields;
  } rows[] = {
      {{}, {"prims", "5", "0"}},
      {{added}, {"prims", "5", "1", "add", "/World", "B", "Cube", "asset=Tree A", "translation=1.0,2.5,-3.0"}},
      {{twoNumbers}, {"prims", "5", "1", "reference", "/World", "B", "file:///r.usda"}},
      {{notFinite}, {"prims", "5", "1", "payload", "/World", "B", "", ""}},
      {{prim(PrimOperationKind::rename)}, {"prims", "5", "1", "reparent", "/World/A", "/World", "B"}},
      {{prim(PrimOperationKind::delete_), instanced},
       {"prims", "5", "2", "delete", "/World/A", "set-instanceable", "/World/A", "true"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fields(PrimAtomicOperation::stdioBatchCommand(5, row.operations)), row.fields);
  }
}

TEST(EditCommandLines, ComponentsBatchLine) {
  // Hides the function of the same name within this test. The property is always filled in, so a
  // row without translation shows that the kind left it out, not that there was nothing to write.
  const auto component = [](ComponentOperationKind kind, const std::string& value) {
    ComponentAtomicOperation operation;
    operation.kind = kind;
    operation.entityPath = "/World/A";
    operation.componentType = "Transform";
    operation.propertyName = "translation";
    operation.value = value;
    return operation;
  };
  // Kinds differ in length: set has four fields after its word, reset and enable three, add and
  // remove two. The next operation starts right after them, so one field too many or too few would
  // shift everything behind it.
  const struct {
    std::vector<ComponentAtomicOperation> operations;
    std::vector<std::string> fields;
  } rows[] = {
      {{}, {"components", "5", "0"}},
      {{component(ComponentOperationKind::add, "x")}, {"components", "5", "1", "add", "/World/A", "Transform"}},
      {{component(ComponentOperationKind::set, "1,2\n3"), component(ComponentOperationKind::reset, "")},
       {"components", "5", "2", "set", "/World/A", "Transform", "translation", "1,2 3", "reset", "/World/A",
        "Transform", "translation"}},

      // Property and value are never written for lifecycle edits, even when set.
      {{component(ComponentOperationKind::remove, "x")}, {"components", "5", "1", "remove", "/World/A", "Transform"}},
      {{component(ComponentOperationKind::enable, "false"), component(ComponentOperationKind::reorder, "2")},
       {"components", "5", "2", "enable", "/World/A", "Transform", "false", "reorder", "/World/A", "Transform", "2"}},
      // A TAB or a carriage return in a value becomes a space: the field count holds.
      {{component(ComponentOperationKind::set, "a\tb\rc")},
       {"components", "5", "1", "set", "/World/A", "Transform", "translation", "a b c"}},
      {{component(ComponentOperationKind::set, "")},
       {"components", "5", "1", "set", "/World/A", "Transform", "translation", ""}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fields(ComponentAtomicOperation::stdioBatchCommand(5, row.operations)), row.fields);
  }
}

// Here each value is an argument of its own, so nothing has to be cleaned out of it: the tab in
// the value for speed stays, where the line form turns it into a space.
TEST(EditCommandArguments, OneShotLists) {
  PrimAtomicOperation added = prim(PrimOperationKind::add);
  added.primitiveKind = "Cube";
  // The first three numbers become three separate arguments after the flag, 0.5, 2.0 and 3.0; the
  // fourth is dropped.
  added.initialTranslation = std::vector<double>{0.5, 2, 3, 4};
  PrimAtomicOperation infinite = added;
  // One infinite number takes away the flag along with the numbers, and so does a list of two. The
  // flag must not stay behind without its three values.
  infinite.initialTranslation = std::vector<double>{0.5, INFINITY, 3};
  PrimAtomicOperation twoNumbers = added;
  twoNumbers.initialTranslation = std::vector<double>{1, 2};
  // The table compares rename with reparent and then rename with the full list, which pins the
  // arguments of both.
  PrimAtomicOperation rename = prim(PrimOperationKind::rename);
  PrimAtomicOperation reparent = prim(PrimOperationKind::reparent);
  LayerAtomicOperation addLayer = layer(LayerOperationKind::add);
  // `layer` leaves this flag off; turned on, it adds one more argument at the end of the add.
  addLayer.moveRootContentToBaseLayer = true;
  // Generic because the families are separate types that share only the shape of the call.
  const auto args = [](const auto& operation) { return operation.arguments("grpc://h:1", 0, "alice", ""); };
  // A property value is split at its commas and empty pieces are left out: 1,,2 gives the two
  // arguments 1 and 2, and an empty value gives none. The line form keeps 1,,2 as one field.
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  } rows[] = {
      {args(component(ComponentOperationKind::add)), withBase({"--component-op", "add", "/World/Spinner", "Script"})},
      {args(component(ComponentOperationKind::enable, "", "true")),
       withBase({"--component-op", "enable", "/World/Spinner", "Script", "true"})},
      {args(component(ComponentOperationKind::set, "speed", "a\tb")),
       withBase({"--component-op", "set", "/World/Spinner", "Script", "speed", "a\tb"})},
      {args(component(ComponentOperationKind::reset, "speed")),
       withBase({"--component-op", "reset", "/World/Spinner", "Script", "speed"})},
      {args(UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/A", "t", "1,,2"}),
       withBase({"--usd-property-op", "set", "/A", "t", "1", "2"})},
      {args(UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/A", "t", ""}),
       withBase({"--usd-property-op", "set", "/A", "t"})},
      {args(addLayer), withBase({"--layer-op", "add", "Props", "--move-root-content-to-base-layer"})},
      {args(layer(LayerOperationKind::mute)), withBase({"--layer-op", "mute", "Props.usda", "true"})},
      {args(layer(LayerOperationKind::move)), withBase({"--layer-op", "move", "Props.usda", "up"})},
      {args(layer(LayerOperationKind::mergeDown)), withBase({"--layer-op", "merge-down", "Props.usda"})},
      {args(AssetAtomicOperation{AssetOperationKind::replace, "T", "mesh", "file:///t", ""}),
       withBase({"--asset-op", "replace", "T", "mesh", "file:///t"})},
      {args(AssetAtomicOperation{AssetOperationKind::remove, "T", "mesh", "file:///t", "s"}),
       withBase({"--asset-op", "remove", "T"})},
      {args(added), withBase({"--prim-op", "add", "/World", "B", "Cube", "--initial-translation", "0.5", "2.0", "3.0"})},
      {args(infinite), withBase({"--prim-op", "add", "/World", "B", "Cube"})},
      {args(twoNumbers), withBase({"--prim-op", "add", "/World", "B", "Cube"})},
      {args(rename), args(reparent)},
      {args(rename), withBase({"--prim-op", "reparent", "/World/A", "/World", "B"})},
      {args(prim(PrimOperationKind::setInstanceable)),
       withBase({"--prim-op", "set-instanceable", "/World/A", "false"})},
  };
  for (const auto& row : rows) EXPECT_EQ(row.arguments, row.expected);
  // Here the workspace is named and must come through as given, while `kBase` covers the empty
  // one. The endpoint and the number follow the options, without flags of their own.
  EXPECT_EQ(editClientBaseArguments("bob", "review", "a:1", 42),
            (std::vector<std::string>{"--json", "--author", "bob", "--workspace", "review", "a:1", "42"}));
}

// Idempotent means that doing the edit a second time changes nothing more. Writing the same value
// or switch again fits that; taking another step through the history does not. The property edit
// passes with its default kind and no path, so the answer does not hang on the fields being filled
// in.
TEST(AtomicOperationClasses, IdempotentPropertyWrites) {
  EXPECT_TRUE(operationIsIdempotentPropertyWrite(UsdPropertyAtomicOperation{}));
  EXPECT_TRUE(operationIsIdempotentPropertyWrite(component(ComponentOperationKind::enable)));
  EXPECT_TRUE(operationIsIdempotentPropertyWrite(component(ComponentOperationKind::set)));
  EXPECT_FALSE(operationIsIdempotentPropertyWrite(component(ComponentOperationKind::add)));
  EXPECT_FALSE(operationIsIdempotentPropertyWrite(prim(PrimOperationKind::add)));
  EXPECT_FALSE(operationIsIdempotentPropertyWrite(AssetAtomicOperation{}));
  EXPECT_FALSE(operationIsIdempotentPropertyWrite(HistoryAtomicOperation{}));
}

}  // namespace
}  // namespace tovel::editor
