/*
 * Checks the conversions of scene snapshots, live edit patches and authoring previews from both
 * sides. Small builders produce filled records, which are converted, serialized, parsed and
 * converted back, and must compare equal to the originals. Other tests build messages by hand to
 * cover what a peer may send: absent fields, unknown enum numbers, lists that are too short or too
 * long, and values that are out of range or not finite. The last test covers writing, where a text
 * that is not UTF-8 must raise an error naming its field.
 */
#include "client/wire/proto_convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace v1 = tovel::protocol::v1;
using tovel::transport::from_proto;
using tovel::transport::to_proto;

// Takes ints because std::byte has no implicit conversion from a number; each value is cast on its
// own.
std::vector<std::byte> payload(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// Goes through real bytes instead of handing the message straight back, so a field counts as
// present only if its encoding says so. A failed parse is recorded as a test failure, but the
// function still returns and the caller's comparison runs too.
template <typename Message>
Message through_the_wire(const Message& message) {
    Message received;
    EXPECT_TRUE(received.ParseFromString(message.SerializeAsString()));
    return received;
}

// A parent of nullopt makes a root, while a parent of 0 is a real parent with id 0. The tests
// depend on that difference, so the parameter is an optional and not a number with a special
// value.
tovel::CookedEntity entity(std::uint64_t id, std::optional<std::uint64_t> parent, const std::string& path) {
    tovel::CookedEntity e;
    e.entity_id = tovel::StableEntityId{id};
    if (parent) e.parent_id = tovel::StableEntityId{*parent};
    e.entity_path = path;
    // The second component has an empty payload, so every round trip also covers a component that
    // carries only its type.
    e.components = {{tovel::make_component_type_id("Transform"), payload({1, 2, 3})},
                    {tovel::make_component_type_id("Name"), {}}};
    return e;
}

// Neighbouring fields get different values, such as 11 and 12 for the two hashes, so a conversion
// that swapped or dropped one would break the equality checks. The compressed size of 4 matches
// the four payload bytes below.
tovel::CookedAssetBlob asset(std::uint64_t id) {
    tovel::CookedAssetBlob a;
    a.asset_id = tovel::StableAssetId{id};
    a.kind = tovel::AssetKind::mesh;
    a.name = "Crate";
    a.source_uri = "usdprim:/World/Crate";
    a.source_recipe_hash = 11;
    a.content_hash = 12;
    a.uncompressed_size = 300;
    // Contains a 0x00 and a 0xFF: the payload must neither be cut at a zero byte nor be treated as
    // text.
    a.compressed_payload = payload({0x78, 0x01, 0x00, 0xFF});
    a.compressed_size = 4;
    a.content_key = "sha256:00";
    a.content_url = "https://example.invalid/crate";
    tovel::DerivedArtifactDescriptor d;
    d.logical_asset_id = a.asset_id;
    d.asset_kind = tovel::AssetKind::mesh;
    d.state = tovel::DerivedArtifactState::ready;
    tovel::GpuMeshArtifactMetadata gpu;
    gpu.encoding = tovel::GpuMeshArtifactEncoding::packed_world_lit_v2;
    gpu.bounds_center = {1.0f, 2.0f, 3.0f};
    d.metadata = gpu;
    // A default descriptor follows the filled one, so both forms make the trip.
    // RefusesTextsThatAreNotUtf8 edits this second element by index, so the list must keep at
    // least two.
    a.representations = {d, tovel::DerivedArtifactDescriptor{}};
    a.mesh_bounds_center = {0.5f, -1.0f, 2.0f};
    a.mesh_bounds_dimensions = {1.0f, 1.0f, 1.0f};
    a.dependencies = {tovel::StableAssetId{3}, tovel::StableAssetId{2}};
    // Differs from the record's default, so the round trip fails if the flag is not carried
    // across.
    a.dependency_generation_complete = false;
    a.dependency_generation = 9;
    return a;
}

// The strength of 2.5 lies inside the 0 to 3 range the reader clamps to. A value such as 5 would
// come back as 3 and break the round-trip comparison.
tovel::WorldSettings tuned_settings() {
    tovel::WorldSettings s;
    s.background_color = {0.1f, 0.2f, 0.3f};
    s.ambient_color = {0.4f, 0.5f, 0.6f};
    s.ambient_occlusion_enabled = true;
    s.ambient_occlusion_strength = 2.5f;
    s.shadows_enabled = false;
    return s;
}

TEST(CookedSceneConvert, RecordsRoundTripThroughTheWire) {
    tovel::CookedSceneSnapshot snapshot;
    snapshot.revision = 42;
    // The third entity has id 0, parent 0 and an empty path. Its parent must come back as present
    // and 0, although nothing in it differs from zero.
    snapshot.entities = {entity(10, std::nullopt, "/World"), entity(11, 10, "/World/Crate"),
                         entity(0, 0, "")};
    snapshot.assets = {asset(100), asset(101)};
    snapshot.world_settings = tuned_settings();
    EXPECT_EQ(from_proto(through_the_wire(to_proto(snapshot))), snapshot);

    tovel::LiveEditPatch patch;
    patch.base_revision = 42;
    patch.revision = 43;
    patch.replace_entities = {entity(12, 10, "/World/Lamp")};
    patch.replace_components = {
        {tovel::StableEntityId{11}, {tovel::make_component_type_id("Light"), payload({9})}}};
    patch.delete_components = {{tovel::StableEntityId{11}, tovel::make_component_type_id("Name")}};
    patch.delete_entities = {tovel::StableEntityId{13}, tovel::StableEntityId{0}};
    patch.replace_assets = {asset(102)};
    patch.delete_assets = {tovel::StableAssetId{101}};
    patch.preserve_simulation_state = true;
    // Compared once before the world settings are assigned and once after, because absent and
    // present settings must both survive in a patch.
    EXPECT_EQ(from_proto(through_the_wire(to_proto(patch))), patch);
    patch.world_settings = tuned_settings();
    EXPECT_EQ(from_proto(through_the_wire(to_proto(patch))), patch);

    tovel::AuthoringPreviewPatch preview;
    preview.session_id = "client-drag-17-1";
    preview.source_client_id = "client";
    preview.scene_uri = "scene.usda";
    preview.workspace = "main";
    preview.base_revision = 43;
    preview.sequence = 5;
    preview.replace_components = patch.replace_components;
    preview.entity_paths = {"/World/Crate"};
    // Only these four phases can be compared for equality after a round trip; other numbers come
    // back as update, which PreviewPhasesAndMissingComponents covers.
    for (auto phase : {tovel::AuthoringPreviewPhase::begin, tovel::AuthoringPreviewPhase::update,
                       tovel::AuthoringPreviewPhase::end, tovel::AuthoringPreviewPhase::cancel}) {
        preview.phase = phase;
        EXPECT_EQ(from_proto(through_the_wire(to_proto(preview))), preview);
    }
}

TEST(CookedSceneConvert, EntityIdsAndParentsKeepTheirPresence) {
    const auto root = to_proto(tovel::CookedSceneSnapshot{0, {entity(0, std::nullopt, "/")}, {}, {}});
    EXPECT_TRUE(root.entities(0).has_entity_id()) << "id 0 is still written, as an empty message";
    EXPECT_FALSE(root.entities(0).has_parent_id());

    const auto child = to_proto(tovel::CookedSceneSnapshot{0, {entity(5, 0, "/a")}, {}, {}});
    ASSERT_TRUE(child.entities(0).has_parent_id()) << "parent 0 is a parent";
    EXPECT_EQ(child.entities(0).parent_id().value(), 0u);

    // From a peer: no parent_id is a root, parent_id holding 0 is parent 0.
    v1::CookedSceneSnapshot message;
    message.add_entities();  // not even an entity_id
    // Calling mutable_parent_id() with no value set creates an empty sub-message. That is enough
    // to count as a parent, and its unset value reads as 0.
    message.add_entities()->mutable_parent_id();
    // The message is converted without being serialized, so the presence seen here is the one set
    // in memory.
    const auto record = from_proto(message);
    EXPECT_EQ(record.entities[0].entity_id.value, 0u);
    EXPECT_FALSE(record.entities[0].parent_id.has_value());
    ASSERT_TRUE(record.entities[1].parent_id.has_value());
    EXPECT_EQ(record.entities[1].parent_id->value, 0u);
}

TEST(CookedSceneConvert, AssetKindsAndBoundsFromBothSides) {
    auto blob = asset(7);
    // The cast makes a record kind that has no wire counterpart; it has to be written as unknown
    // and not passed through as the number 8.
    blob.kind = static_cast<tovel::AssetKind>(8);
    blob.mesh_bounds_center = {0.0f, 0.0f, 0.0f};
    const auto written = to_proto(tovel::CookedSceneSnapshot{0, {}, {blob}, {}});
    EXPECT_EQ(written.assets(0).kind(), v1::ASSET_KIND_UNKNOWN);
    EXPECT_EQ(written.assets(0).mesh_bounds_center_size(), 3) << "zeros still make three values";
    EXPECT_TRUE(written.assets(0).has_asset_id());

    // Bounds fill from the front: {1, 2} reads as {1, 2, 0}, and with four values the fourth is
    // ignored. The number of values has no influence on how the kind is read.
    const struct {
        const char* what;
        int kind;
        std::vector<float> center;
        tovel::AssetKind want_kind;
        std::array<float, 3> want_center;
    } cases[] = {
        {"kind 9 from a newer peer", 9, {1.0f, 2.0f, 3.0f}, tovel::AssetKind::unknown, {1.0f, 2.0f, 3.0f}},
        {"font with two bounds values", 7, {1.0f, 2.0f}, tovel::AssetKind::font, {1.0f, 2.0f, 0.0f}},
        {"four bounds values", 2, {1.0f, 2.0f, 3.0f, 4.0f}, tovel::AssetKind::mesh, {1.0f, 2.0f, 3.0f}},
        {"no bounds", 1, {}, tovel::AssetKind::texture, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        v1::LiveEditPatch message;
        auto* wire_asset = message.add_replace_assets();
        // Proto3 enums are open, so the message keeps the number 9 and it is the conversion that
        // has to turn it into unknown.
        wire_asset->set_kind(static_cast<v1::AssetKind>(c.kind));
        for (float v : c.center) wire_asset->add_mesh_bounds_center(v);
        const auto record = from_proto(message);
        EXPECT_EQ(record.replace_assets[0].kind, c.want_kind) << c.what;
        EXPECT_EQ(record.replace_assets[0].mesh_bounds_center, c.want_center) << c.what;
        EXPECT_EQ(record.replace_assets[0].asset_id.value, 0u) << c.what;
        EXPECT_FALSE(record.replace_assets[0].dependency_generation_complete)
            << c.what << ": absent reads false, not the record's default";
    }
}

// Runs each set of settings through both a snapshot and a patch, since the two must read the same
// fields to the same values and differ only when the settings are missing altogether.
TEST(CookedSceneConvert, WorldSettingsFromAPeer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const tovel::WorldSettings defaults;
    // The optionals separate "not sent" from a sent 0 or false. With plain values, the cases for
    // strength 0 and for shadows false could not be told from nothing sent.
    struct Case {
        const char* what;
        std::vector<float> background;
        std::vector<float> ambient;
        std::optional<float> strength;
        std::optional<bool> shadows;
        tovel::WorldSettings want;
    };
    // Expected values start from the defaults and change one field, so every case also checks that
    // the other fields stayed at their defaults.
    auto with = [&](auto change) {
        tovel::WorldSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"nothing sent", {}, {}, std::nullopt, std::nullopt, defaults},
        {"one background value", {1.0f}, {}, std::nullopt, std::nullopt, with([](auto& s) {
             // Only the first channel was sent; 0.035 and 0.045 are the default's second and third
             // channels. They are literals here, so a change of the default colour needs a change
             // in this case and the next.
             s.background_color = {1.0f, 0.035f, 0.045f};
         })},
        {"two background values", {0.5f, 0.25f}, {}, std::nullopt, std::nullopt, with([](auto& s) {
             s.background_color = {0.5f, 0.25f, 0.045f};
         })},
        {"four ambient values", {}, {1.0f, 2.0f, 3.0f, 4.0f}, std::nullopt, std::nullopt, with([](auto& s) {
             s.ambient_color = {1.0f, 2.0f, 3.0f};
         })},
        {"strength 7.5", {}, {}, 7.5f, std::nullopt, with([](auto& s) {
             // Finite values are clamped to the range 0 to 3, so 7.5 and 5 become 3 and -1 becomes
             // 0. Infinity is not clamped to 3: like NaN, it counts as no usable value and gives
             // the default.
             s.ambient_occlusion_strength = 3.0f;
         })},
        {"strength 5", {}, {}, 5.0f, std::nullopt, with([](auto& s) {
             s.ambient_occlusion_strength = 3.0f;
         })},
        {"strength -1", {}, {}, -1.0f, std::nullopt, with([](auto& s) {
             s.ambient_occlusion_strength = 0.0f;
         })},
        {"strength 0", {}, {}, 0.0f, std::nullopt, with([](auto& s) {
             s.ambient_occlusion_strength = 0.0f;
         })},
        {"strength NaN", {}, {}, nan, std::nullopt, defaults},
        {"strength infinity", {}, {}, inf, std::nullopt, defaults},
        {"strength minus infinity", {}, {}, -inf, std::nullopt, defaults},
        {"shadows present and false", {}, {}, std::nullopt, false, with([](auto& s) {
             s.shadows_enabled = false;
         })},
    };
    for (const Case& c : cases) {
        v1::WorldSettings settings;
        for (float v : c.background) settings.add_background_color(v);
        for (float v : c.ambient) settings.add_ambient_color(v);
        // Calling the setter marks the field present even for 0, which is how "strength 0" reaches
        // the reader as 0 and not as the default.
        if (c.strength) settings.set_ambient_occlusion_strength(*c.strength);
        if (c.shadows) settings.set_shadows_enabled(*c.shadows);

        v1::CookedSceneSnapshot snapshot;
        *snapshot.mutable_world_settings() = settings;
        EXPECT_EQ(from_proto(through_the_wire(snapshot)).world_settings, c.want) << c.what;

        // Inside a patch the same settings replace the runtime's whole; a
        // field left out means its default, not "keep what you have".
        v1::LiveEditPatch patch;
        *patch.mutable_world_settings() = settings;
        const auto record = from_proto(through_the_wire(patch));
        // ASSERT and not EXPECT, because the next line dereferences the optional and must not run
        // when it is empty.
        ASSERT_TRUE(record.world_settings.has_value()) << c.what;
        EXPECT_EQ(*record.world_settings, c.want) << c.what;
    }

    EXPECT_EQ(from_proto(v1::CookedSceneSnapshot{}).world_settings, defaults);
    EXPECT_EQ(from_proto(v1::CookedSceneSnapshot{}), tovel::CookedSceneSnapshot{});
    EXPECT_FALSE(from_proto(v1::LiveEditPatch{}).world_settings.has_value())
        << "a patch without settings leaves the runtime's alone";
}

TEST(CookedSceneConvert, WrittenWorldSettingsStateEverythingExplicitly) {
    // The default settings as the transport writes them: the same bytes as the
    // hand-written golden form of the schema tests.
    const std::string default_bytes = {
        0x0A, 0x0C,       char(0x8F), char(0xC2), char(0xF5), 0x3C, 0x29,       0x5C,       0x0F,
        0x3D, char(0xEC), 0x51,       0x38,       0x3D,       0x12, 0x0C,       0x0A,       char(0xD7),
        0x23, 0x3E,       0x0A,       char(0xD7), 0x23,       0x3E, 0x0A,       char(0xD7), 0x23,
        0x3E, 0x20,       0x01,       0x2D,       0x33,       0x33, char(0xD3), 0x3F};
    // Comparing the bytes shows that the defaults are really written: a field left out would make
    // the string shorter, even though it would read back to the same record. The casts in the list
    // are there because values above 0x7F would narrow where char is signed.
    EXPECT_EQ(to_proto(tovel::CookedSceneSnapshot{}).world_settings().SerializeAsString(), default_bytes);

    // False and 0 are the values proto3 omits for a field without explicit presence. The has_
    // checks below show that both were stated, so the reader does not replace them with its
    // defaults.
    tovel::WorldSettings off;
    off.shadows_enabled = false;
    off.ambient_occlusion_strength = 0.0f;
    tovel::LiveEditPatch patch;
    patch.world_settings = off;
    const auto message = to_proto(patch);
    ASSERT_TRUE(message.has_world_settings());
    EXPECT_TRUE(message.world_settings().has_shadows_enabled());
    EXPECT_TRUE(message.world_settings().has_ambient_occlusion_strength());
    EXPECT_FALSE(to_proto(tovel::LiveEditPatch{}).has_world_settings());

    // A strength that is not a finite number goes out as the default.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        tovel::CookedSceneSnapshot snapshot;
        snapshot.world_settings.ambient_occlusion_strength = bad;
        // The writer replaces NaN and infinity itself, so the message already holds 1.65 and does
        // not depend on the reader's own fallback.
        EXPECT_EQ(to_proto(snapshot).world_settings().ambient_occlusion_strength(), 1.65f);
    }
    // A finite one goes out as it is; the reader clamps.
    tovel::CookedSceneSnapshot loud;
    loud.world_settings.ambient_occlusion_strength = 5.0f;
    EXPECT_EQ(to_proto(loud).world_settings().ambient_occlusion_strength(), 5.0f);
    EXPECT_EQ(from_proto(to_proto(loud)).world_settings.ambient_occlusion_strength, 3.0f);
}

TEST(CookedSceneConvert, PreviewPhasesAndMissingComponents) {
    const struct {
        // Kept as a number so that the table can hold 4 and 9, which name no phase; 4 is the first
        // value past cancel.
        std::uint32_t record_phase;
        v1::AuthoringPreviewPatch::Phase wire;
    } writes[] = {{0, v1::AuthoringPreviewPatch::BEGIN},
                  {3, v1::AuthoringPreviewPatch::CANCEL},
                  {4, v1::AuthoringPreviewPatch::UPDATE},
                  {9, v1::AuthoringPreviewPatch::UPDATE}};
    for (const auto& w : writes) {
        tovel::AuthoringPreviewPatch preview;
        preview.phase = static_cast<tovel::AuthoringPreviewPhase>(w.record_phase);
        EXPECT_EQ(to_proto(preview).phase(), w.wire) << w.record_phase;
    }
    const struct {
        int wire;
        tovel::AuthoringPreviewPhase phase;
    } reads[] = {{0, tovel::AuthoringPreviewPhase::begin},
                 {2, tovel::AuthoringPreviewPhase::end},
                 {7, tovel::AuthoringPreviewPhase::update},
                 {-1, tovel::AuthoringPreviewPhase::update}};
    for (const auto& r : reads) {
        v1::AuthoringPreviewPatch message;
        message.set_phase(static_cast<v1::AuthoringPreviewPatch::Phase>(r.wire));
        // Parsing keeps enum numbers it does not know, negative ones included, so 7 and -1 arrive
        // unchanged and the conversion maps them to update.
        EXPECT_EQ(from_proto(through_the_wire(message)).phase, r.phase) << r.wire;
    }
    // The message's unset phase is BEGIN, unlike the record's default.
    EXPECT_EQ(from_proto(v1::AuthoringPreviewPatch{}).phase, tovel::AuthoringPreviewPhase::begin);

    v1::AuthoringPreviewPatch message;
    message.add_replace_components();  // neither entity nor component
    message.add_replace_components()->mutable_component()->set_type_id(4);
    const auto record = from_proto(message);
    // Both entries are kept although the first is empty; dropping it would shift the second to
    // index 0. The size is asserted because the lines below index into the list.
    ASSERT_EQ(record.replace_components.size(), 2u);
    EXPECT_EQ(record.replace_components[0], tovel::ComponentReplacement{});
    EXPECT_EQ(record.replace_components[1].component.type_id.value, 4u);
    EXPECT_TRUE(record.replace_components[1].component.payload.empty());
}

TEST(CookedSceneConvert, RefusesTextsThatAreNotUtf8) {
    // The length is passed explicitly. As a two-byte sequence, 0xC0 contributes no bits and 0xAF
    // contributes 0x2F, the code of "/", which must be encoded as one byte.
    const std::string bad("\xC0\xAF", 2);  // an overlong "/"
    // Takes a callable so that the conversion runs inside the try block. When nothing is thrown it
    // records a failure and returns, and the remaining records are still tested.
    const auto expect_refused = [](auto&& write, const char* field) {
        try {
            (void)write();
            ADD_FAILURE() << field << ": written although not UTF-8";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), std::string(field) + " is not valid UTF-8");
        }
    };
    tovel::CookedSceneSnapshot snapshot;
    // The bad bytes follow a good prefix, so the check has to read the text to its end.
    snapshot.entities = {entity(1, std::nullopt, "/World" + bad)};
    expect_refused([&] { return to_proto(snapshot); }, "tovel.protocol.v1.CookedEntity.entity_path");

    tovel::LiveEditPatch patch;
    patch.replace_assets = {asset(3)};
    // The bad text sits in the second representation of an asset inside a patch, so the check must
    // descend through two levels of repeated messages. The error still names only the innermost
    // type.
    patch.replace_assets[0].representations[1].usage_semantic = bad;
    expect_refused([&] { return to_proto(patch); },
                   "tovel.protocol.v1.DerivedArtifactDescriptor.usage_semantic");

    tovel::AuthoringPreviewPatch preview;
    // The first path is good and the second is bad, so each element of the list has to be checked.
    preview.entity_paths = {"/ok", bad};
    expect_refused([&] { return to_proto(preview); }, "tovel.protocol.v1.AuthoringPreviewPatch.entity_paths");

    // Payload bytes are opaque and never checked.
    tovel::AuthoringPreviewPatch binary;
    // The payload holds the same two bytes that were refused as text above, so it is the field's
    // type and not its content that decides.
    binary.replace_components = {
        {tovel::StableEntityId{1}, {tovel::StableComponentTypeId{2}, payload({0xC0, 0xAF})}}};
    EXPECT_NO_THROW((void)to_proto(binary));
}

}  // namespace
