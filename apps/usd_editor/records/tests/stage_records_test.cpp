// Stage, component, asset and store records: defaults, equality and the
// prim tree's depth cap.

#include <gtest/gtest.h>

#include "apps/usd_editor/records/stage_records.hpp"
#include "apps/usd_editor/records/tests/stage_fixture.hpp"

namespace tovel::editor {
namespace {

// Leaves out path, bounds and surface fields, so whatever a test reads there is a default of the
// decoder.
const char* kMinimalAsset = R"({"id":1,"name":"Red","kind":"Material","source":"s"})";

TEST(StageInspectionRecord, DefaultsOfOmittedKeys) {
  // These five members are enough for a stage to decode; the layer and store lists may be missing
  // and then come out empty.
  const auto stage = decode_record<StageInspection>(R"({"sceneUri":"s","rootPrims":[],"prims":[],"catalog":[],"assets":[]})");
  EXPECT_TRUE(stage.usdLayersEnabled);
  EXPECT_FALSE(stage.requiresLayerStackInitialization);
  EXPECT_TRUE(stage.layers.empty() && stage.storeCatalog.empty() && stage.cartItems.empty());
  // The empty value differs from a decoded object that omits the flag.
  EXPECT_FALSE(StageInspection::empty().usdLayersEnabled);
  // With the scene made equal, usdLayersEnabled still separates the two: true by default when
  // decoded, false in the empty value.
  StageInspection reset = StageInspection::empty();
  reset.sceneUri = "s";
  EXPECT_NE(stage, reset);
  // The stage inside is the same text that decoded above, so what fails here is the missing
  // revision, which has no default.
  EXPECT_THROW(decode_record<RemoteStageResponse>(R"({"stage":{"sceneUri":"s","rootPrims":[],"prims":[],"catalog":[],"assets":[]}})"),
               RecordDecodeError);
}

TEST(StageInspectionRecord, FixtureDecodesAndRoundTrips) {
  const auto stage = decode_record<StageInspection>(testing::kStageReport);
  ASSERT_EQ(stage.rootPrims.size(), 2u);
  EXPECT_EQ(stage.rootPrims[0].children.size(), 2u);
  // This value, 2^64 - 1, fits neither a signed 64-bit integer nor a double exactly, so the id
  // must stay unsigned from the parser to the record.
  EXPECT_EQ(stage.prims[1].entityId, 18446744073709551615ULL);
  // Read through a double, this id would come back as 9007199254740992.
  EXPECT_EQ(stage.assets[0].id, 9007199254740993ULL);
  // A bound of zero is a bound: min is present and 0.0, while the missing max stays none.
  EXPECT_EQ(stage.prims[1].components[0].properties[0].min, 0.0);
  EXPECT_FALSE(stage.prims[1].components[0].properties[0].max.has_value());
  EXPECT_FALSE(stage.prims[0].defined.has_value());
  EXPECT_EQ(stage.storeCatalog[0].price, 5.0);
  // Equality takes the children of a tree node by path alone, so for nodes below the roots this
  // compares only the paths of the first level.
  EXPECT_EQ(decode_record<StageInspection>(encode_record(stage)), stage);
}

TEST(StageInspectionRecord, OptionalStatesAreDistinct) {
  auto a = decode_record<StageInspection>(testing::kStageReport);
  auto b = a;
  // Had this write also reached the record held by a, the two would still be equal. The check
  // therefore also shows that a copied stage can be edited without changing its source.
  b.prims.edit(0).defined = false;  // none against false
  EXPECT_NE(a, b);
  // Starts again from a, so that the override layer is the one difference left.
  b = a;
  b.prims.edit(0).overrideLayer = "";  // none against the empty text
  EXPECT_NE(a, b);
  // A null depth and a missing one both give none and are left out.
  const auto layer = decode_record<UsdLayerInfo>(R"({"identifier":"i","name":"n","path":"p","depth":null,"root":true,"muted":false,"writable":true})");
  EXPECT_FALSE(layer.depth.has_value());
  EXPECT_EQ(encode_record(layer), R"({"identifier":"i","name":"n","path":"p","root":true,"muted":false,"writable":true})");
  // An attribute's absent override layer is the empty text and is written.
  const auto attribute = decode_record<UsdAttribute>(R"({"name":"n","type":"t","value":"v"})");
  EXPECT_EQ(encode_record(attribute),
            R"({"name":"n","type":"t","value":"v","overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"","overrideLayerName":""})");
}

// Gives the children nothing but a path, the one thing node equality reads from them. Both
// arguments are taken by value, so their strings can be moved into the node.
UsdPrimNode node(std::string path, std::vector<std::string> children = {}) {
  UsdPrimNode n;
  n.path = std::move(path);
  n.name = "n";
  for (std::string& child : children) {
    UsdPrimNode c;
    c.path = std::move(child);
    n.children.push_back(std::move(c));
  }
  return n;
}

// Node equality covers the node's own fields except definingLayer, and of its children only their
// paths in order. Code that must notice a change deeper in the tree cannot rely on == and has to
// compare the encoded text or the nodes one by one.
TEST(UsdPrimNodeEquality, ShallowByDesign) {
  struct Case {
    const char* what;
    UsdPrimNode a;
    UsdPrimNode b;
    bool equal;
  };
  std::vector<Case> cases;
  cases.push_back({"identical", node("/A", {"/A/B"}), node("/A", {"/A/B"}), true});
  {
    UsdPrimNode b = node("/A");
    b.definingLayer = "other.usda";
    cases.push_back({"definingLayer only", node("/A"), b, true});
  }
  {
    UsdPrimNode b = node("/A", {"/A/B"});
    // Both edits lie below the compared level: the child keeps its path /A/B while its name
    // changes and it gains a child of its own.
    b.children.edit(0).name = "renamed";
    b.children.edit(0).children.push_back(node("/A/B/C"));
    cases.push_back({"child fields and grandchildren", node("/A", {"/A/B"}), b, true});
  }
  cases.push_back({"child path", node("/A", {"/A/B"}), node("/A", {"/A/C"}), false});
  // The shorter list matches the start of the longer one, so the number of children has to count
  // as well.
  cases.push_back({"prefix children", node("/A", {"/A/B"}), node("/A", {"/A/B", "/A/C"}), false});
  {
    UsdPrimNode b = node("/A");
    b.defined = false;
    cases.push_back({"defined none against false", node("/A"), b, false});
  }
  {
    UsdPrimNode b = node("/A");
    b.instanceProxy = true;
    cases.push_back({"instanceProxy", node("/A"), b, false});
  }
  {
    UsdPrimNode b = node("/A");
    b.badges = {"payload"};
    cases.push_back({"badges", node("/A"), b, false});
  }
  for (const Case& c : cases) {
    // Compared in both orders, because an equality that walked only the left node's children would
    // get the prefix row wrong one way and right the other.
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
  }
  // A node carrying an instanceable key decodes and ignores it.
  EXPECT_NO_THROW(decode_record<UsdPrimNode>(R"({"path":"/A","name":"A","typeName":"","parent":"/","active":true,"badges":[],"instanceable":true,"children":[]})"));
}

// Builds the text in two loops, so even 100000 levels need no recursion here. A depth of 1 gives
// one node with an empty children list, and each further level sits inside the list of the one
// before.
std::string nested_tree(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += R"({"path":"/P","name":"P","typeName":"","parent":"/","active":true,"badges":[],"children":[)";
  }
  for (std::size_t i = 0; i < depth; ++i) text += "]}";
  return text;
}

// The cap is inclusive: a tree of exactly kMaxPrimTreeDepth nodes from root to leaf decodes, and
// one more level is refused.
TEST(UsdPrimNodeDepth, CappedAtTheUsdPathDepth) {
  const auto deepest = decode_record<UsdPrimNode>(nested_tree(kMaxPrimTreeDepth));
  std::size_t depth = 1;
  // Counts the root as 1 and follows the first child down until a list is empty, so a tree of one
  // node gives 1.
  for (const UsdPrimNode* n = &deepest; !n->children.empty(); n = &n->children[0]) ++depth;
  EXPECT_EQ(depth, kMaxPrimTreeDepth);
  // Encoding walks with its own stack too and round-trips.
  EXPECT_EQ(encode_record(deepest), OrderedJson::parse(nested_tree(kMaxPrimTreeDepth)).dump());
  // Caught by hand, since the text of the error is checked as well as its type; FAIL() covers a
  // decode that does not throw.
  try {
    (void)decode_record<UsdPrimNode>(nested_tree(kMaxPrimTreeDepth + 1));
    FAIL();
  } catch (const RecordDecodeError& error) {
    // The limit stands here as a literal, so a change to kMaxPrimTreeDepth has to be carried into
    // this text.
    EXPECT_NE(error.problem().find("deeper than 4096"), std::string::npos);
  }
  // A depth far past the cap has to end in the same exception and must not exhaust the call stack
  // first.
  EXPECT_THROW(decode_record<UsdPrimNode>(nested_tree(100000)), RecordDecodeError);
}

TEST(UsdAssetRecord, DefaultsAndBoundsMetadata) {
  const auto asset = decode_record<UsdAsset>(kMinimalAsset);
  EXPECT_EQ(asset.path, "");
  EXPECT_EQ(asset.storeURI, "");
  EXPECT_EQ(asset.shaderModel, "pbr");
  EXPECT_EQ(asset.baseColor, (std::vector<double>{0.15, 0.55, 1.0, 1.0}));
  EXPECT_EQ(asset.roughness, 0.55);
  EXPECT_EQ(asset.metallic, 0.0);
  EXPECT_EQ(asset.boundsCenter, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(asset.boundsDimensions, (std::vector<double>{0.75, 0.75, 0.75}));
  // The bounds above are filled from defaults, and this flag is how a caller tells them from
  // bounds the text really gave.
  EXPECT_FALSE(asset.hasBoundsMetadata);
  EXPECT_FALSE(asset.doubleSided);
  EXPECT_TRUE(asset.materialSlots.empty() && asset.scriptProperties.empty());

  struct Case {
    const char* extra;
    bool hasBounds;
  };
  // The flag needs both lists to be present and not null, and their lengths play no part: two
  // empty lists set it, as do three numbers beside four, but a center alone or a null dimensions
  // list does not.
  const Case cases[] = {
      {R"("boundsCenter":[1,2,3])", false},
      {R"("boundsCenter":[],"boundsDimensions":[])", true},
      {R"("boundsCenter":[1],"boundsDimensions":null)", false},
      {R"("boundsCenter":[1,2,3],"boundsDimensions":[4,5,6,7])", true},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_record<UsdAsset>(R"({"id":1,"name":"Red","kind":"Material","source":"s",)" +
                                                 std::string(c.extra) + "}");
    EXPECT_EQ(decoded.hasBoundsMetadata, c.hasBounds) << c.extra;
  }
  // A center given alone is kept even though the flag stays false, and the dimensions fall back to
  // their default.
  const auto centred = decode_record<UsdAsset>(R"({"id":1,"name":"R","kind":"k","source":"s","boundsCenter":[1,2,3]})");
  EXPECT_EQ(centred.boundsCenter, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(centred.boundsDimensions, (std::vector<double>{0.75, 0.75, 0.75}));

  // Null counts as a missing key for these two fields, so each gets its default.
  const auto nulls = decode_record<UsdAsset>(R"({"id":1,"name":"R","kind":"k","source":"s","doubleSided":null,"shaderModel":null,"surfaceMode":"x"})");
  EXPECT_FALSE(nulls.doubleSided);
  EXPECT_EQ(nulls.shaderModel, "pbr");

  // A round trip equals the original except for hasBoundsMetadata.
  const auto round = decode_record<UsdAsset>(encode_record(asset));
  // Encoding writes both bounds lists even when they hold defaults, so the second decode finds
  // them and sets the flag. The flag itself is worked out while decoding and is not written, as
  // the last check of this test shows.
  EXPECT_NE(round, asset);
  EXPECT_TRUE(round.hasBoundsMetadata);
  auto expected = asset;
  expected.hasBoundsMetadata = true;
  EXPECT_EQ(round, expected);
  EXPECT_EQ(OrderedJson::parse(encode_record(asset)).count("hasBoundsMetadata"), 0u);
}

TEST(UsdAssetRecord, TextsCompareByCanonicalEquivalence) {
  auto composed = decode_record<UsdAsset>(kMinimalAsset);
  // One code point here, against e followed by a combining acute accent below. The bytes differ,
  // so a plain string comparison would call the names unequal.
  composed.name = "Caf\u00e9";
  auto decomposed = composed;
  decomposed.name = "Cafe\u0301";
  EXPECT_EQ(composed, decomposed);
  // Letter case is not folded: the capital form is a different name.
  decomposed.name = "CAF\u00c9";
  EXPECT_NE(composed, decomposed);
  EXPECT_EQ(MaterialPresentationRecord{composed}, MaterialPresentationRecord{composed});

  // The values go in by position: uri, name, kind, description, source, price. The nullopt is
  // therefore the missing source.
  StoreCatalogItem item{"tovel-store://caf\u00e9", "n", "k", "d", std::nullopt, 5};
  StoreCatalogItem other = item;
  other.uri = "tovel-store://cafe\u0301";
  EXPECT_EQ(item, other);
  other.source = "";
  EXPECT_NE(item, other);  // none against the empty text
  // Both previews hold the same item, so the prim path alone has to make them unequal.
  const StoreScenePreview on_a{item, "/World/A"};
  const StoreScenePreview on_b{item, "/World/B"};
  EXPECT_NE(on_a, on_b);
}

TEST(StoreRecords, SourceAndUsages) {
  const auto without = decode_record<StoreCatalogItem>(R"({"uri":"u","name":"n","kind":"k","description":"d","price":5})");
  EXPECT_FALSE(without.source.has_value());
  EXPECT_EQ(without.price, 5.0);
  // The price comes back as 5.0 because it is held as a double, and a source of none is left out.
  // The exact text also fixes the order of the members.
  EXPECT_EQ(encode_record(without), R"({"uri":"u","name":"n","kind":"k","description":"d","price":5.0})");
  const auto empty = decode_record<StoreCatalogItem>(R"({"uri":"u","name":"n","kind":"k","description":"d","source":"","price":5})");
  // An empty source is still a source: it stays present after decoding and is written out again.
  EXPECT_EQ(empty.source, "");
  EXPECT_EQ(OrderedJson::parse(encode_record(empty))["source"], "");
  EXPECT_FALSE(without.dimensions.has_value());
  const auto mesh = decode_record<StoreCatalogItem>(
      R"({"uri":"u","name":"n","kind":"mesh","description":"d","source":"","price":0,"dimensions":[0.38,1.05,0.38]})");
  EXPECT_EQ(mesh.dimensions, (std::vector<double>{0.38, 1.05, 0.38}));
  EXPECT_EQ(decode_record<StoreCatalogItem>(encode_record(mesh)), mesh);
  // Dimensions take part in equality, so a change of size alone makes a different item.
  auto resized = mesh;
  resized.dimensions = std::vector<double>{1, 1, 1};
  EXPECT_NE(resized, mesh);
  EXPECT_TRUE(decode_record<CartItem>(R"({"uri":"u","name":"n","kind":"k","price":1,"usages":[]})").usages.empty());
}

TEST(ComponentRecords, PropertyDefaultsAndOptionHash) {
  const auto property = decode_record<ComponentProperty>(R"({"name":"n","kind":"k","value":"v"})");
  // The override fields and the options are written even at their defaults, while optional values
  // that are none, such as min and max, are left out.
  EXPECT_EQ(encode_record(property),
            R"({"name":"n","kind":"k","value":"v","overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"","overrideLayerName":"","options":[]})");
  const auto component = decode_record<UsdComponent>(R"({"type":"T","enabled":false,"properties":[]})");
  EXPECT_FALSE(component.label.has_value());
  const ComponentPropertyOption a{"v", "L"};
  const ComponentPropertyOption b{"v", "L"};
  // Equal options must hash alike, or an unordered container would not find them.
  EXPECT_EQ(std::hash<ComponentPropertyOption>{}(a), std::hash<ComponentPropertyOption>{}(b));
  const ComponentPropertyOption swapped{"L", "v"};
  // The hash has to depend on which field holds which text; one that merely XORed the two field
  // hashes would give the same result for the swapped pair.
  EXPECT_NE(std::hash<ComponentPropertyOption>{}(a), std::hash<ComponentPropertyOption>{}(swapped));
}

}  // namespace
}  // namespace tovel::editor
