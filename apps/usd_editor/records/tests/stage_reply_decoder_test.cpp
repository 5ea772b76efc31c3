// The streamed stage decoder against the whole-document decoder: over a
// table of reply shapes (every kind of prim, the server's short form,
// repeated and unknown keys, every way a reply can be wrong or cut short)
// both give the same records, compared deep, or both refuse.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "apps/usd_editor/records/stage_reply_decoder.hpp"
#include "apps/usd_editor/records/tests/stage_fixture.hpp"

namespace tovel::editor {
namespace {

// Puts a bare stage into the reply envelope. The 7 is read back as the revision in a later test.
std::string wrapped(const std::string& stage) { return R"({"revision":7,"stage":)" + stage + "}"; }

// A stage around `roots` and `prims` (JSON array members) with the other
// required members.
std::string stage_with(const std::string& roots, const std::string& prims, const std::string& more = "") {
  // The text in more goes between two members, so it must end with its own comma, or be empty.
  return R"({"sceneUri":"Scenes/Main.usda",)" + more + R"("rootPrims":)" + roots + R"(,"prims":)" + prims +
         R"(,"catalog":[],"assets":[]})";
}

// The text in extra must begin with a comma. It follows the fixed members, so a name or badges
// list repeated there replaces the one before it; it precedes children, so a children list given
// there loses to the argument.
std::string node(const std::string& path, const std::string& extra = "", const std::string& children = "[]") {
  return R"({"path":")" + path + R"(","name":"n","typeName":"Xform","parent":"/","active":true,"badges":[])" + extra +
         R"(,"children":)" + children + "}";
}

// Here extra comes last of all, so any member repeated in it wins. That is how a row replaces the
// entityId of 1 or the empty components list.
std::string detail(const std::string& path, const std::string& extra = "") {
  return R"({"path":")" + path +
         R"(","name":"n","typeName":"Xform","parent":"/","active":true,"badges":[],"entityPath":"","entityId":1,"components":[],"attributes":[])" +
         extra + "}";
}

// A chain of `depth` nested nodes, the first a root prim.
std::string chain(std::size_t depth) {
  // Each level has a single child, so no commas are needed between nodes. The paths all repeat,
  // which does not matter to the decoders: only the depth is under test.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"path":"/p","name":"n","typeName":"","parent":"/","active":true,"badges":[],"children":[)";
  for (std::size_t i = 0; i < depth; ++i) text += "]}";
  return text;
}

// Deep and whole: the records' own equality compares tree children by path
// only, and a tree node's defining layer not at all.
std::string deep(const RemoteStageResponse& response) { return encode_record(response); }

// A refusal leaves records empty, so two refusals compare equal whatever their messages say.
struct Outcome {
  bool decoded = false;
  std::string records;
};

// The reference side: it parses the document whole and then decodes it. Only RecordDecodeError
// counts as a refusal; any other exception escapes and fails the test.
Outcome whole(const std::string& text) {
  try {
    return {true, deep(decode_record<RemoteStageResponse>(text))};
  } catch (const RecordDecodeError&) {
    return {};
  }
}

// Runs the same bytes through both entry points, the one for text in memory and the one for an
// input stream, and returns the outcome of the first once the two have been compared.
Outcome streamed(const std::string& text) {
  Outcome from_text;
  try {
    from_text = {true, deep(decode_remote_stage(std::string_view(text)))};
  } catch (const RecordDecodeError&) {
  }
  std::istringstream in(text);
  Outcome from_stream;
  try {
    from_stream = {true, deep(decode_remote_stage(in))};
  } catch (const RecordDecodeError&) {
  }
  // These are EXPECT checks because the ASSERT macros return without a value, which a function
  // returning an Outcome cannot do.
  EXPECT_EQ(from_text.decoded, from_stream.decoded);
  EXPECT_EQ(from_text.records, from_stream.records);
  return from_text;
}

// The decodes field is the table's own claim, which is held against both decoders. Without it, a
// row on which both were wrong in the same way would go unnoticed.
struct Case {
  const char* what;
  std::string text;
  bool decodes;
  // A tree thousands of levels deep: the whole parse copies its document,
  // and the records are written back for the comparison, one call per
  // level each. A sanitized build's frames make that overflow its stack, so
  // there only the streamed decoder's outcome is judged.
  bool deepTree = false;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kDeepTreesCompared = false;
#else
constexpr bool kDeepTreesCompared = true;
#endif

// Another test takes the row at index 1, the one with every kind of prim, by its position, so new
// rows belong after it.
std::vector<Case> reply_shapes() {
  // Crate's detail names entityPath, entityId, components and attributes a second time through
  // extra, and the later values replace those of the helper. Its mode property and size attribute
  // leave out some or all override fields at their defaults, which is the short form.
  const std::string every_kind = stage_with(
      "[" +
          node("/World",
               R"(,"defined":true,"overridden":true,"overriddenInActiveLayer":false,"overrideLayer":"/p/Main.usda","overrideLayerName":"Main.usda","definingLayer":"/p/Main.usda","instanceable":true)",
               "[" + node("/World/Crate", R"(,"badges":["entity","reference"],"instanceProxy":true)") + "," +
                   node("/World/Ghost", R"(,"defined":false)") + "," +
                   node("/World/TovelComponents", "", "[" + node("/World/TovelComponents/Transform") + "]") +
                   "]") +
          "," + node("/_TovelAssets") + "]",
      "[" + detail("/World", R"(,"instanceable":false,"defined":true,"overrideLayer":"")") + "," +
          detail("/World/Crate",
                 R"(,"entityPath":"/World/Crate","entityId":18446744073709551615,"instanceProxy":true,"components":[{"type":"Transform","label":"Transform","enabled":true,"properties":[{"name":"translation","kind":"vector3","value":"1,2,3","overridden":true,"overriddenInActiveLayer":true,"overrideLayer":"/p/Main.usda","overrideLayerName":"Main.usda"},{"name":"mode","kind":"menu","value":"a","control":"segmented","options":[{"value":"a","label":"A"}],"min":0,"max":10.5,"step":0.5,"unit":"m"}]}],"attributes":[{"name":"size","type":"double","value":"2","overrideLayer":"/p/Main.usda"},{"name":"purpose","type":"token","value":"default","overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"","overrideLayerName":""}])") +
          "," + detail("/World/Ghost", R"(,"defined":false)") + "]",
      R"("usdLayersEnabled":false,"requiresLayerStackInitialization":true,"layers":[{"identifier":"/p/Main.usda","name":"Main.usda","path":"/p/Main.usda","depth":0,"root":true,"muted":false,"writable":true,"system":false}],)");
  // One valid node and its valid detail, used by the rows below where the fault, if there is one,
  // lies elsewhere in the reply.
  const std::string good_node = "[" + node("/A") + "]";
  const std::string good_detail = "[" + detail("/A") + "]";
  // The repeated prims row drops the closing brace of a finished stage to append a second list.
  // The cut row depends on lengths: the prims list starts after 172 bytes, so a cut at 220 falls
  // inside the first detail, within its parent key. A change to the helper texts moves that point.
  return {
      {"the fixture", wrapped(testing::kStageReport), true},
      {"every kind of prim and field", wrapped(every_kind), true},
      {"an empty stage", wrapped(stage_with("[]", "[]")), true},
      {"unknown members at every level, nested",
       R"({"revision":1,"extra":{"a":[1,{"b":null}]},"stage":)" +
           stage_with("[" + node("/A", R"(,"x":{"children":[1]},"y":[[{}]])") + "]",
                      "[" + detail("/A", R"(,"x":{"y":[1,2]})") + "]", R"("children":[5],"note":{"rootPrims":3},)") +
           R"(,"z":[true]})",
       true},
      {"null optionals give none",
       wrapped(stage_with("[" + node("/A", R"(,"defined":null,"definingLayer":null,"instanceProxy":null)") + "]",
                          "[" + detail("/A", R"(,"instanceable":null,"overrideLayer":null)") + "]",
                          R"("layers":null,"storeCatalog":null,)")),
       true},
      {"a repeated member keeps its last value",
       wrapped(stage_with("[" + node("/A", R"(,"name":"first","name":"last")") + "]", good_detail)), true},
      {"a repeated children list: the last counts, even after a bad first",
       wrapped(stage_with("[" + node("/A", R"(,"children":[5])", "[" + node("/A/B") + "]") + "]", good_detail)),
       true},
      {"a repeated prims list: the last counts",
       wrapped(stage_with(good_node, "[7]").substr(0, stage_with(good_node, "[7]").size() - 1) +
               R"(,"prims":)" + good_detail + "}"),
       true},
      {"a repeated stage: the last counts",
       R"({"revision":1,"stage":{"sceneUri":5},"stage":)" + stage_with(good_node, good_detail) + "}", true},
      {"a repeated stage: a bad last fails", R"({"revision":1,"stage":)" + stage_with(good_node, good_detail) +
                                                 R"(,"stage":{"sceneUri":"s"}})",
       false},
      {"the deepest tree allowed", wrapped(stage_with("[" + chain(kMaxPrimTreeDepth) + "]", "[]")), true, true},
      {"one level too deep", wrapped(stage_with("[" + chain(kMaxPrimTreeDepth + 1) + "]", "[]")), false, true},
      {"far too deep", wrapped(stage_with("[" + chain(100000) + "]", "[]")), false, true},
      {"no revision", R"({"stage":)" + stage_with(good_node, good_detail) + "}", false},
      {"no stage", R"({"revision":1})", false},
      {"a null stage", R"({"revision":1,"stage":null})", false},
      {"a stage that is a list", R"({"revision":1,"stage":[]})", false},
      {"a negative revision", R"({"revision":-1,"stage":)" + stage_with(good_node, good_detail) + "}", false},
      {"a fractional revision", R"({"revision":1.5,"stage":)" + stage_with(good_node, good_detail) + "}", false},
      {"no scene", wrapped(R"({"rootPrims":[],"prims":[],"catalog":[],"assets":[]})"), false},
      {"no root prims", wrapped(R"({"sceneUri":"s","prims":[],"catalog":[],"assets":[]})"), false},
      {"no prims", wrapped(R"({"sceneUri":"s","rootPrims":[],"catalog":[],"assets":[]})"), false},
      {"no catalog", wrapped(R"({"sceneUri":"s","rootPrims":[],"prims":[],"assets":[]})"), false},
      {"null root prims", wrapped(stage_with("null", "[]")), false},
      {"root prims that are an object", wrapped(stage_with("{}", "[]")), false},
      {"a root prim that is a number", wrapped(stage_with("[5]", "[]")), false},
      {"a root prim that is a list", wrapped(stage_with("[[]]", "[]")), false},
      {"a node without children",
       wrapped(stage_with(R"([{"path":"/A","name":"n","typeName":"","parent":"/","active":true,"badges":[]}])", "[]")),
       false},
      {"null children", wrapped(stage_with("[" + node("/A", "", "null") + "]", "[]")), false},
      {"children that are an object", wrapped(stage_with("[" + node("/A", "", "{}") + "]", "[]")), false},
      {"a deep node without a name",
       wrapped(stage_with("[" + node("/A", "", R"([{"path":"/A/B","typeName":"","parent":"/A","active":true,"badges":[],"children":[]}])") + "]",
                          "[]")),
       false},
      {"a node whose badge is a number", wrapped(stage_with("[" + node("/A", R"(,"badges":[1])") + "]", "[]")),
       false},
      {"a detail without an entity id",
       wrapped(stage_with("[]", R"([{"path":"/A","name":"n","typeName":"","parent":"/","active":true,"badges":[],"entityPath":"","components":[],"attributes":[]}])")),
       false},
      {"an entity id that is text", wrapped(stage_with("[]", "[" + detail("/A", R"(,"entityId":"1")") + "]")), false},
      {"a detail that is a number", wrapped(stage_with("[]", "[" + detail("/A") + ",3]")), false},
      {"a property without a value",
       wrapped(stage_with("[]", "[" + detail("/A", R"(,"components":[{"type":"T","enabled":true,"properties":[{"name":"p","kind":"k"}]}])") + "]")),
       false},
      {"a document that is a list", "[]", false},
      {"a document that is a number", "5", false},
      {"trailing bytes", wrapped(stage_with(good_node, good_detail)) + " x", false},
      {"two documents", wrapped(stage_with(good_node, good_detail)) + wrapped(stage_with(good_node, good_detail)),
       false},
      {"a comment", "/* c */" + wrapped(stage_with(good_node, good_detail)), false},
      {"a raw control byte in a text", wrapped(stage_with("[" + node("/A\x01") + "]", "[]")), false},
      {"invalid UTF-8 in a text", wrapped(stage_with("[" + node("/A\xff") + "]", "[]")), false},
      {"cut inside the prim details", wrapped(stage_with(good_node, good_detail)).substr(0, 220), false},
      {"empty", "", false},
  };
}

TEST(StageReplyDecoder, EveryReplyShapeDecodesAsTheWholeParseDoes) {
  for (const Case& c : reply_shapes()) {
    SCOPED_TRACE(c.what);
    // Skips only the whole parse and the write-back. The streamed decoder still runs on these rows
    // and must accept or refuse them as the table says.
    if (c.deepTree && !kDeepTreesCompared) {
      bool decoded = true;
      try {
        (void)decode_remote_stage(std::string_view(c.text));
      } catch (const RecordDecodeError&) {
        decoded = false;
      }
      EXPECT_EQ(decoded, c.decodes);
      continue;
    }
    const Outcome expected = whole(c.text);
    const Outcome got = streamed(c.text);
    // Checked first, and ends the test on failure: if the whole parse contradicts the table, there
    // is no agreed outcome to judge the streamed decoder by.
    ASSERT_EQ(expected.decoded, c.decodes) << "the table's own claim";
    EXPECT_EQ(got.decoded, c.decodes);
    // For a refused row both texts are empty, so this holds whenever both sides refuse.
    EXPECT_EQ(got.records, expected.records);
  }
}

TEST(StageReplyDecoder, TheRecordsACallerGets) {
  // The table and its text are temporaries that are gone after this statement, so the records must
  // own their strings and not point into the reply.
  const RemoteStageResponse got = decode_remote_stage(reply_shapes()[1].text);
  EXPECT_EQ(got.revision, 7u);
  const StageInspection& stage = got.stage;
  EXPECT_FALSE(stage.usdLayersEnabled);
  ASSERT_EQ(stage.rootPrims.size(), 2u);
  const UsdPrimNode& world = stage.rootPrims[0];
  EXPECT_EQ(world.definingLayer, "/p/Main.usda");
  ASSERT_EQ(world.children.size(), 3u);
  // The helper wrote an empty badges list first, and the later list took its place.
  EXPECT_EQ(world.children[0].badges, (std::vector<std::string>{"entity", "reference"}));
  EXPECT_EQ(world.children[0].instanceProxy, true);
  // The field is optional, and none does not equal false, so this passes only if the flag was read
  // as present.
  EXPECT_EQ(world.children[1].defined, false);
  // TovelComponents is a third child with a child of its own, so this reaches the third level of
  // the tree.
  ASSERT_EQ(world.children[2].children.size(), 1u);
  EXPECT_EQ(world.children[2].children[0].path, "/World/TovelComponents/Transform");
  ASSERT_EQ(stage.prims.size(), 3u);
  const UsdPrimDetail& crate = stage.prims[1];
  // The helper's entityId of 1 came first in the text and has been replaced by the repeated
  // member.
  EXPECT_EQ(crate.entityId, 18446744073709551615ULL);
  ASSERT_EQ(crate.components.size(), 1u);
  // Index 1 is the mode property, the one with options and a range.
  EXPECT_EQ(crate.components[0].properties[1].options.size(), 1u);
  EXPECT_EQ(crate.components[0].properties[1].max, 10.5);
  // The short form the project server sends: override fields at their
  // defaults left out, read as those defaults.
  EXPECT_FALSE(crate.components[0].properties[1].overridden);
  EXPECT_EQ(crate.components[0].properties[1].overrideLayer, "");
  EXPECT_EQ(crate.attributes[0].overrideLayer, "/p/Main.usda");
  // The attribute gives its override layer but neither the flag nor the layer name, so each
  // missing field gets its default separately, not as a group.
  EXPECT_FALSE(crate.attributes[0].overriddenInActiveLayer);
  EXPECT_EQ(crate.attributes[0].overrideLayerName, "");
}

TEST(StageReplyDecoder, ShortAndFullOverrideFieldsGiveOneStage) {
  const std::string full =
      R"({"name":"p","kind":"k","value":"1","overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"","overrideLayerName":""})";
  const std::string brief = R"({"name":"p","kind":"k","value":"1"})";
  // Passes both lists through extra, where they replace the empty ones the helper wrote, so the
  // two replies differ only in how their property and attribute are spelled.
  const auto with_property = [](const std::string& property, const std::string& attribute) {
    return wrapped(stage_with(
        "[]", "[" + detail("/A", R"(,"components":[{"type":"T","enabled":true,"properties":[)" + property +
                                     R"(]}],"attributes":[)" + attribute + "]") +
                  "]"));
  };
  const std::string full_attribute =
      R"({"name":"a","type":"token","value":"v","overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"","overrideLayerName":""})";
  const std::string brief_attribute = R"({"name":"a","type":"token","value":"v"})";
  // Compared as encoded text, which writes the override fields out in either case, so a default
  // that differed from the full form would show up here.
  EXPECT_EQ(deep(decode_remote_stage(with_property(full, full_attribute))),
            deep(decode_remote_stage(with_property(brief, brief_attribute))));
}

TEST(StageReplyDecoder, TheInspectorsBareStageToo) {
  const StageInspection got = decode_stage_inspection(testing::kStageReport);
  // Encoded text again, because == on the stages would not look into the fields of child nodes.
  EXPECT_EQ(encode_record(got), encode_record(decode_record<StageInspection>(testing::kStageReport)));
  // The stream overload must give the same records as the one for text in memory.
  std::istringstream in(testing::kStageReport);
  EXPECT_EQ(encode_record(decode_stage_inspection(in)), encode_record(got));
  // A bare stage is not an envelope, and an envelope is not a bare stage.
  EXPECT_THROW((void)decode_remote_stage(testing::kStageReport), RecordDecodeError);
  // The envelope's members are not those of a stage, so the required ones, such as sceneUri, are
  // missing at the top level.
  EXPECT_THROW((void)decode_stage_inspection(wrapped(testing::kStageReport)), RecordDecodeError);
  // The failure names where it is.
  try {
    (void)decode_remote_stage(wrapped(stage_with("[" + node("/A", "", "[" + node("/A/B", R"(,"active":1)") + "]") + "]", "[]")));
    // Reached only if the decoder accepts active as the number 1, which the row puts after the
    // helper's true and which therefore counts.
    FAIL() << "decoded";
  } catch (const RecordDecodeError& error) {
    // The path runs from the top of the reply to the wrong member, with list positions counted
    // from zero. It names the child's field, so the location must be kept through nested nodes and
    // not stop at the root prim.
    EXPECT_EQ(error.path(), "stage.rootPrims[0].children[0].active");
  }
}

}  // namespace
}  // namespace tovel::editor
