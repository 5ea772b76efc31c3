/*
 * Checks the conversion between the client's edit structs and the protobuf messages, without any
 * server or channel. The to_wire functions turn each kind of operation into its message, from_wire
 * reads prim operations back, and diff_envelope supplies the surrounding diff with author,
 * revision and scope. The remaining tests fix the text format of property traces and the rule that
 * keeps workspace paths inside the project.
 */
#include "client/transport/edit_diff.hpp"

#include "client/transport/transport_detail.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovel::transport {
namespace {

namespace v1 = protocol::v1;

// Kinds are mapped by value, so the order of the client enums matters. The tables feed in plain
// integers to reach values that have no enumerator, and each operation type has its own fallback.
TEST(EditKinds, ClientKindsShiftOntoTheWireAndOutOfRangeFallsBack) {
    // Client kinds 0 to 5 each have a wire partner. 9 and -1 lie above and below that range and
    // both become SET_PROPERTY.
    const struct {
        int component, component_wire;
    } components[] = {{0, v1::ComponentOperation::ADD},          {1, v1::ComponentOperation::REMOVE},
                      {2, v1::ComponentOperation::SET_ENABLED},  {3, v1::ComponentOperation::SET_PROPERTY},
                      {4, v1::ComponentOperation::RESET_PROPERTY}, {5, v1::ComponentOperation::REORDER},
                      {9, v1::ComponentOperation::SET_PROPERTY}, {-1, v1::ComponentOperation::SET_PROPERTY}};
    for (const auto& c : components) {
        ComponentEditOperation operation;
        operation.kind = static_cast<ComponentEditKind>(c.component);
        EXPECT_EQ(detail::to_wire(operation).kind(), c.component_wire) << c.component;
    }
    // For layers the fallback is SET_ACTIVE, which is also the proper result for 4, so 12 and -3
    // give the same wire kind as a valid input.
    const struct {
        int layer, layer_wire;
    } layers[] = {{0, v1::LayerOperation::ADD},       {2, v1::LayerOperation::MOVE},
                  {4, v1::LayerOperation::SET_ACTIVE}, {7, v1::LayerOperation::IMPORT},
                  {12, v1::LayerOperation::SET_ACTIVE}, {-3, v1::LayerOperation::SET_ACTIVE}};
    for (const auto& c : layers) {
        LayerEditOperation operation;
        operation.kind = static_cast<LayerEditKind>(c.layer);
        EXPECT_EQ(detail::to_wire(operation).kind(), c.layer_wire) << c.layer;
    }
    // The highest valid prim kind in the table is 7, so 8 tests the first value past the end. It
    // becomes ADD, as does -1.
    const struct {
        int prim, prim_wire;
    } prims[] = {{0, v1::PrimOperation::ADD},    {1, v1::PrimOperation::ADD_REFERENCE},
                 {3, v1::PrimOperation::DELETE}, {7, v1::PrimOperation::SET_INSTANCEABLE},
                 {8, v1::PrimOperation::ADD},    {-1, v1::PrimOperation::ADD}};
    for (const auto& c : prims) {
        PrimEditOperation operation;
        operation.kind = static_cast<PrimEditKind>(c.prim);
        EXPECT_EQ(detail::to_wire(operation).kind(), c.prim_wire) << c.prim;
    }
    // The two-valued kinds: only the named value maps to its wire value.
    UsdPropertyEditOperation property;
    // The kind was never assigned, so this also shows that a new property operation defaults to
    // setting a value.
    EXPECT_EQ(detail::to_wire(property).kind(), v1::UsdPropertyOperation::SET);
    for (int other : {0, 2, -1}) {
        property.kind = static_cast<UsdPropertyEditKind>(other);
        EXPECT_EQ(detail::to_wire(property).kind(), v1::UsdPropertyOperation::RESET) << other;
    }
    AssetEditOperation asset;
    asset.kind = AssetEditKind::remove;
    EXPECT_EQ(detail::to_wire(asset).kind(), v1::AssetOperation::REMOVE);
    for (int other : {0, 2, -1}) {
        asset.kind = static_cast<AssetEditKind>(other);
        // The fallbacks point in different directions: an unknown asset kind becomes REPLACE,
        // while an unknown property kind became RESET above.
        EXPECT_EQ(detail::to_wire(asset).kind(), v1::AssetOperation::REPLACE) << other;
    }
}

// Reading goes the other way, with wire numbers one higher than client kinds: add_reference is 1
// on the client and 2 on the wire. Wire 0 has no client partner and reads as add, like the
// out-of-range values 9 and -5.
TEST(EditKinds, WirePrimKindsReadBack) {
    const struct {
        int wire;
        PrimEditKind kind;
    } cases[] = {{0, PrimEditKind::add},           {1, PrimEditKind::add},
                 {2, PrimEditKind::add_reference}, {3, PrimEditKind::add_payload},
                 {4, PrimEditKind::delete_},       {8, PrimEditKind::set_instanceable},
                 {9, PrimEditKind::add},           {-5, PrimEditKind::add}};
    for (const auto& c : cases) {
        v1::PrimOperation wire;
        wire.set_kind(static_cast<v1::PrimOperation::Kind>(c.wire));
        EXPECT_EQ(detail::from_wire(wire).kind, c.kind) << c.wire;
    }
}

// Every member is given a value that differs from the protobuf default. A field missing from the
// conversion would read back as empty, zero or false and fail its check.
TEST(EditRecords, EveryFieldTravels) {
    ComponentEditOperation component;
    component.kind = ComponentEditKind::reorder;
    component.entity_path = "/World/A";
    component.component_type = "Light";
    component.property_name = "intensity";
    component.number_values = {1.5, -2.0, 3.25};
    component.string_value = "warm";
    component.bool_value = true;
    const auto c = detail::to_wire(component);
    EXPECT_EQ(c.kind(), v1::ComponentOperation::REORDER);
    EXPECT_EQ(c.entity_path(), "/World/A");
    EXPECT_EQ(c.component_type(), "Light");
    EXPECT_EQ(c.property_name(), "intensity");
    EXPECT_EQ(std::vector<double>(c.number_values().begin(), c.number_values().end()),
              (std::vector<double>{1.5, -2.0, 3.25}));
    EXPECT_EQ(c.string_value(), "warm");
    EXPECT_TRUE(c.bool_value());

    // The values are positional: kind, identifier, name, direction, muted, contents and the flag
    // for moving root content. A new member in the middle of the struct would shift them.
    LayerEditOperation layer{LayerEditKind::merge_down, "id.usda", "Layer", "up", true, "#usda 1.0", true};
    const auto l = detail::to_wire(layer);
    EXPECT_EQ(l.kind(), v1::LayerOperation::MERGE_DOWN);
    EXPECT_EQ(l.identifier(), "id.usda");
    EXPECT_EQ(l.name(), "Layer");
    EXPECT_EQ(l.direction(), "up");
    EXPECT_TRUE(l.muted());
    EXPECT_EQ(l.contents(), "#usda 1.0");
    EXPECT_TRUE(l.move_root_content_to_base_layer());

    AssetEditOperation asset{AssetEditKind::replace, "wood", "texture", "file:///a.png", "store://1"};
    const auto a = detail::to_wire(asset);
    EXPECT_EQ(a.name(), "wood");
    EXPECT_EQ(a.asset_kind(), "texture");
    EXPECT_EQ(a.source_uri(), "file:///a.png");
    EXPECT_EQ(a.store_uri(), "store://1");
}

TEST(EditRecords, PrimInitialTransformsTravelOnlyWhenPresent) {
    PrimEditOperation prim;
    // These floats are exact in binary, so widening them to double gives exactly 2.0, 0.5 and 1.0.
    // A value such as 0.1f would not equal the double 0.1.
    prim.initial_scale = std::array<float, 3>{2.0f, 0.5f, 1.0f};
    v1::UsdOperationDiff diff;
    append_prim_operation(diff, prim);
    ASSERT_EQ(diff.prim_operations_size(), 1);
    const auto& wire = diff.prim_operations(0);
    // A missing transform must leave its list empty. Sending three zeros instead would look like
    // an explicit transform to the receiver.
    EXPECT_EQ(wire.initial_translation_size(), 0);
    EXPECT_EQ(wire.initial_rotation_size(), 0);
    EXPECT_EQ(std::vector<double>(wire.initial_scale().begin(), wire.initial_scale().end()),
              (std::vector<double>{2.0, 0.5, 1.0}));
    // Neither text was set by the test, so these are the defaults of a new prim operation, and
    // they are sent like any other value.
    EXPECT_EQ(wire.parent_path(), "/World");
    EXPECT_EQ(wire.primitive_kind(), "cube");
}

TEST(EditRecords, PrimReadBackKeepsEmptyTextsAndDropsTransforms) {
    PrimEditOperation sent;
    sent.kind = PrimEditKind::reparent;
    sent.parent_path = "/World/Group";
    sent.prim_name = "Lamp";
    sent.primitive_kind = "sphere";
    sent.reference_uri = "lamp.usda";
    sent.reference_prim_path = "/Lamp";
    sent.instanceable = true;
    sent.payload_uri = "payload.usda";
    sent.asset_name = "lamp";
    sent.source_path = "/World/Old";
    // The copy has to be taken before the two transforms are set. from_wire does not restore them,
    // so a later copy would hold transforms that the read-back value lacks.
    PrimEditOperation expected = sent;
    sent.initial_translation = std::array<float, 3>{1.0f, 2.0f, 3.0f};
    sent.initial_rotation = std::array<float, 3>{0.0f, 90.0f, 0.0f};
    // Comparing whole structs covers every text and flag in one step, including the kind, which is
    // shifted on the way out and back again.
    EXPECT_EQ(detail::from_wire(detail::to_wire(sent)), expected);

    // An empty parent on the wire stays empty instead of becoming the default.
    const PrimEditOperation empty = detail::from_wire(v1::PrimOperation{});
    EXPECT_EQ(empty.parent_path, "");
    EXPECT_EQ(empty.primitive_kind, "");
    EXPECT_FALSE(empty.initial_translation.has_value());
}

TEST(DiffEnvelope, EmptyScopeAndWorkspaceLeaveOnlyAuthorAndRevision) {
    const v1::UsdOperationDiff bare = detail::diff_envelope(12, "ana", "", AuthoringScope{});
    v1::UsdOperationDiff expected;
    expected.set_author("ana");
    expected.set_base_revision(12);
    // Comparing the serialized bytes catches any additional field that the envelope might set,
    // even one that this test does not mention.
    EXPECT_EQ(bare.SerializeAsString(), expected.SerializeAsString());

    AuthoringScope scope{"scene://a", "client-1", "edit.usda", "token"};
    const v1::UsdOperationDiff full = detail::diff_envelope(3, "ana", "ws", scope);
    EXPECT_EQ(full.workspace(), "ws");
    EXPECT_EQ(full.scene_uri(), "scene://a");
    EXPECT_EQ(full.source_client_id(), "client-1");
    EXPECT_EQ(full.edit_layer_identifier(), "edit.usda");

    // Each scope field is copied on its own; an empty one keeps what the diff had.
    v1::UsdOperationDiff partial = full;
    // Starting from a filled diff, only the client id is given, so client-1 becomes client-2 while
    // the scene and layer keep their earlier values.
    detail::set_authoring_scope_if_requested(partial, AuthoringScope{"", "client-2", "", ""});
    EXPECT_EQ(partial.scene_uri(), "scene://a");
    EXPECT_EQ(partial.source_client_id(), "client-2");
    EXPECT_EQ(partial.edit_layer_identifier(), "edit.usda");
}

// Trace lines are plain text, so number formatting is part of the contract. Vectors use default
// stream output with six significant digits, while the size has six fixed decimals.
TEST(PropertyTrace, LinesUseStreamAndFixedFormatting) {
    PropertyEditRequest request;
    request.name = "Box";
    request.translate = {1.0f, 2.0f, 3.0f};
    request.color = {1.0f, 0.5f, 0.0f};
    request.size = 2.0f;
    EXPECT_EQ(detail::property_edit_trace_lines(request),
              (std::vector<std::string>{"name=Box", "translate=1,2,3", "color=1,0.5,0", "size=2.000000"}));

    EXPECT_EQ(detail::float3_string({1.0f, 2.5f, -0.125f}), "1,2.5,-0.125");
    // The limits of that format: 1234567 is rounded to 1.23457e+06, 1e-7 switches to exponent
    // form, and 0.333333343 loses its last digits.
    EXPECT_EQ(detail::float3_string({1234567.0f, 1e-7f, 0.333333343f}), "1.23457e+06,1e-07,0.333333");
    request.size = 1.5f;
    // The size is the last of the four lines, after name, translate and color, so back() selects
    // it.
    EXPECT_EQ(detail::property_edit_trace_lines(request).back(), "size=1.500000");
}

TEST(WorkspaceFilePaths, OnlyPathsInsideTheProjectAreAccepted) {
    // A path may use ".." as long as it never climbs above the project root. a/../b.txt goes down
    // one level and returns, so it passes. a/b/../../../c goes down two levels and up three, so it
    // is refused, even though it ends with a normal name. Absolute paths are refused outright.
    const struct {
        const char* path;
        bool confined;
    } cases[] = {
        {"Assets/wood.png", true},       {"Assets/./textures//wood.png", true}, {"a/../b.txt", true},
        {"Scenes/Main.usda", true},      {"/etc/passwd", false},                {"../outside.txt", false},
        {"Assets/../../outside", false}, {"..", false},                         {"a/b/../../../c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::is_confined_project_path(c.path), c.confined) << c.path;
    }
}

}  // namespace
}  // namespace tovel::transport
