// Golden wire bytes for a handful of messages, and the proto3 behaviours the
// rest of the system leans on (presence, oneof cases, open enums, unknown
// fields, UTF-8). The bytes are written out by hand from the field numbers and
// wire types, so a schema change that alters what goes on the wire shows here.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "protocol/tovel_runtime.pb.h"

namespace {

namespace v1 = tovel::protocol::v1;

// Taking ints lets hex values above 0x7F and character literals share one list without narrowing
// errors; each is then cut to one byte. Appending byte by byte also keeps zero bytes, which a C
// string literal would end at.
std::string wire(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

// A failed parse is recorded as a test failure but the message is still returned, so the caller's
// later checks run too.
template <typename Message>
Message parsed(const std::string& bytes) {
    Message message;
    EXPECT_TRUE(message.ParseFromString(bytes));
    return message;
}

TEST(TovelRuntimeWire, UndoRequestLeavesUndoOffTheWire) {
    v1::UndoRequest redo;
    redo.set_author("ed");
    redo.set_base_revision(5);
    redo.set_kind(v1::UndoRequest::REDO);
    redo.set_scene_uri("s");
    // Each tag byte is the field number times 8 plus the wire type. 0x0A is field 1 with a length,
    // 0x10 is field 2 as a varint, 0x18 is field 3 holding REDO as 1, and 0x2A is field 5 with a
    // length.
    EXPECT_EQ(redo.SerializeAsString(),
              wire({0x0A, 0x02, 'e', 'd', 0x10, 0x05, 0x18, 0x01, 0x2A, 0x01, 's'}));

    // UNDO is value 0: no field 3 at all, and a reader still sees an undo.
    v1::UndoRequest undo = redo;
    undo.set_kind(v1::UndoRequest::UNDO);
    const std::string undo_bytes = wire({0x0A, 0x02, 'e', 'd', 0x10, 0x05, 0x2A, 0x01, 's'});
    EXPECT_EQ(undo.SerializeAsString(), undo_bytes);
    EXPECT_EQ(parsed<v1::UndoRequest>(undo_bytes).kind(), v1::UndoRequest::UNDO);
}

TEST(TovelRuntimeWire, CookedEntityKeepsIdsPresentEvenWhenZero) {
    v1::CookedEntity entity;
    // 0x1234 needs two varint bytes, lowest seven bits first: 0x34 with the continuation bit gives
    // 0xB4, and the remaining bits give 0x24. With the tag 0x08 the nested message is three bytes
    // long.
    entity.mutable_entity_id()->set_value(0x1234);
    entity.mutable_parent_id()->set_value(0);  // a parent whose id is 0
    auto* component = entity.add_components();
    component->set_type_id(7);
    component->set_payload(wire({0x01, 0x02}));
    entity.set_entity_path("/W");
    const std::string bytes = wire({0x0A, 0x03, 0x08, 0xB4, 0x24,                    // entity_id
                                    0x12, 0x00,                                      // parent_id
                                    0x1A, 0x06, 0x08, 0x07, 0x12, 0x02, 0x01, 0x02,  // component
                                    0x22, 0x02, '/', 'W'});
    EXPECT_EQ(entity.SerializeAsString(), bytes);

    const auto back = parsed<v1::CookedEntity>(bytes);
    EXPECT_EQ(back.entity_id().value(), 0x1234u);
    // Presence has to be tested apart from the value, because parent_id().value() would also read
    // 0 if the field were missing.
    ASSERT_TRUE(back.has_parent_id());
    EXPECT_EQ(back.parent_id().value(), 0u);
    ASSERT_EQ(back.components_size(), 1);
    EXPECT_EQ(back.components(0).payload(), wire({0x01, 0x02}));

    // An id of 0 is an empty message on its own, but the field stays present.
    v1::StableEntityId zero;
    EXPECT_EQ(zero.SerializeAsString(), "");
    v1::CookedEntity root;
    // Calling the mutable accessor is enough to mark the field present, even though nothing is set
    // inside it.
    root.mutable_entity_id();
    EXPECT_EQ(root.SerializeAsString(), wire({0x0A, 0x00}));
    const auto root_back = parsed<v1::CookedEntity>(wire({0x0A, 0x00}));
    EXPECT_TRUE(root_back.has_entity_id());
    EXPECT_FALSE(root_back.has_parent_id()) << "a root has no parent, not parent 0";
}

TEST(TovelRuntimeWire, ViewportEventTagsAndCases) {
    struct Case {
        const char* what;
        v1::ViewportEvent event;
        std::string bytes;
        int expected_case;
    };
    // A tag fits in one byte up to field 15. Field 15 with a length is 15 * 8 + 2 = 122, or 0x7A.
    // Field 16 gives 130, written 0x82 0x01, and field 22 gives 178, written 0xB2 0x01.
    Case cases[3];
    cases[0].what = "snap_settings is declared early but numbered 22: two-byte tag";
    cases[0].event.mutable_snap_settings()->set_enabled(true);
    cases[0].bytes = wire({0xB2, 0x01, 0x02, 0x08, 0x01});
    cases[0].expected_case = 22;
    cases[1].what = "auth is field 16: two-byte tag";
    cases[1].event.mutable_auth()->set_token("t");
    cases[1].bytes = wire({0x82, 0x01, 0x03, 0x0A, 0x01, 't'});
    cases[1].expected_case = 16;
    cases[2].what = "debug_options with only a present false grid";
    // This field tracks presence, so setting it to false still writes 0x10 0x00. A reader can then
    // tell "switched off" from "not mentioned".
    cases[2].event.mutable_debug_options()->set_show_viewport_grid(false);
    cases[2].bytes = wire({0x7A, 0x02, 0x10, 0x00});
    cases[2].expected_case = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Serialising and parsing are both compared with the handwritten bytes, so a matching
        // mistake in the two directions could not cancel out.
        EXPECT_EQ(c.event.SerializeAsString(), c.bytes);
        const auto back = parsed<v1::ViewportEvent>(c.bytes);
        EXPECT_EQ(static_cast<int>(back.event_case()), c.expected_case);
    }
    // The auto makes a copy, which is needed because the parsed event is a temporary that is gone
    // after this statement.
    const auto debug = parsed<v1::ViewportEvent>(cases[2].bytes).debug_options();
    EXPECT_TRUE(debug.has_show_viewport_grid());
    EXPECT_FALSE(debug.show_viewport_grid());
    EXPECT_FALSE(debug.has_show_rigid_body_shapes());
    EXPECT_EQ(v1::ViewportEvent().SerializeAsString(), "") << "no member set is a valid event";
}

TEST(TovelRuntimeWire, DeleteBatches) {
    // A prim DELETE as the edit client builds it: placeholders in the fields
    // the kind does not use.
    v1::UsdOperationDiff diff;
    diff.set_author("a");
    diff.set_base_revision(3);
    auto* op = diff.add_prim_operations();
    op->set_kind(v1::PrimOperation::DELETE);
    op->set_parent_path("/");
    op->set_prim_name("_");
    op->set_primitive_kind("delete");
    op->set_source_path("/W/C");
    // The prim operation sits in field 6 with length 0x16, which is 22: two bytes for the kind,
    // three each for the parent path and the name, eight for "delete" and six for the source path.
    // DELETE travels as 4.
    EXPECT_EQ(diff.SerializeAsString(),
              wire({0x0A, 0x01, 'a',  0x10, 0x03, 0x32, 0x16,       //
                    0x08, 0x04, 0x12, 0x01, '/',  0x1A, 0x01, '_',  //
                    0x22, 0x06, 'd',  'e',  'l',  'e',  't',  'e', 0x42, 0x04, '/', 'W', '/', 'C'}));

    v1::LiveEditPatch patch;
    patch.set_base_revision(1);
    patch.set_revision(2);
    patch.add_delete_entities()->set_value(5);
    auto* deletion = patch.add_delete_components();
    deletion->mutable_entity_id()->set_value(5);
    deletion->set_type_id(9);
    // 0x80 is the smallest value that needs a second varint byte. It becomes 0x80 0x01, so this id
    // message is three bytes long where the one for entity 5 takes two.
    patch.add_delete_assets()->set_value(0x80);
    const std::string bytes = wire({0x08, 0x01, 0x10, 0x02,                          //
                                    0x22, 0x02, 0x08, 0x05,                          // entity 5
                                    0x32, 0x06, 0x0A, 0x02, 0x08, 0x05, 0x10, 0x09,  // component
                                    0x42, 0x03, 0x08, 0x80, 0x01});                  // asset 128
    EXPECT_EQ(patch.SerializeAsString(), bytes);
    const auto back = parsed<v1::LiveEditPatch>(bytes);
    EXPECT_FALSE(back.has_world_settings()) << "a patch without settings leaves them alone";
    EXPECT_EQ(back.delete_assets(0).value(), 0x80u);
}

TEST(TovelRuntimeWire, DefaultWorldSettingsStateShadowsAndStrengthExplicitly) {
    v1::WorldSettings settings;
    // Repeated floats are packed: one tag, then a length of 12 for three floats of four bytes
    // each, lowest byte first. The order in which the values are added is the order on the wire.
    for (float v : {0.03f, 0.035f, 0.045f}) settings.add_background_color(v);
    for (int i = 0; i < 3; ++i) settings.add_ambient_color(0.16f);
    settings.set_shadows_enabled(true);
    settings.set_ambient_occlusion_strength(1.65f);
    EXPECT_EQ(settings.SerializeAsString(),
              wire({0x0A, 0x0C, 0x8F, 0xC2, 0xF5, 0x3C, 0x29, 0x5C, 0x0F, 0x3D,
                    0xEC, 0x51, 0x38, 0x3D, 0x12, 0x0C, 0x0A, 0xD7, 0x23, 0x3E,
                    0x0A, 0xD7, 0x23, 0x3E, 0x0A, 0xD7, 0x23, 0x3E, 0x20, 0x01,  // shadows_enabled, present
                    0x2D, 0x33, 0x33, 0xD3, 0x3F}));                             // ambient_occlusion_strength

    // Present-and-false and present-zero still travel; absent does not.
    v1::WorldSettings off;
    off.set_shadows_enabled(false);
    off.set_ambient_occlusion_strength(0.0f);
    EXPECT_EQ(off.SerializeAsString(), wire({0x20, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x00}));
    // With nothing set, the repeated colours and the fields that track presence all write nothing.
    EXPECT_EQ(v1::WorldSettings().SerializeAsString(), "");
}

TEST(TovelRuntimeWire, FloatsTravelUnlessAllBitsAreZero) {
    v1::GpuMeshArtifactMetadata meta;
    meta.set_animation_duration_seconds(0.0f);
    EXPECT_EQ(meta.SerializeAsString(), "");
    // Minus zero compares equal to zero but has its sign bit set, so it does not count as the
    // default and is written. The set bit is the final 0x80 in the expected bytes.
    meta.set_animation_duration_seconds(-0.0f);
    EXPECT_EQ(meta.SerializeAsString(), wire({0x75, 0x00, 0x00, 0x00, 0x80}));
    // The sign bit is tested directly because comparing with == cannot tell -0.0f from 0.0f.
    EXPECT_TRUE(std::signbit(
        parsed<v1::GpuMeshArtifactMetadata>(meta.SerializeAsString()).animation_duration_seconds()));
}

TEST(TovelRuntimeWire, OneofKeepsOnlyTheLastMember) {
    v1::DerivedArtifactDescriptor descriptor;
    descriptor.mutable_texture()->set_width(64);
    // Choosing audio discards the texture set just before, width included. 48000 takes three
    // varint bytes, 0x80 0xF7 0x02, which stand for 0 + 119 * 128 + 2 * 16384.
    descriptor.mutable_audio()->set_sample_rate(48000);
    EXPECT_FALSE(descriptor.has_texture());
    const std::string bytes = descriptor.SerializeAsString();
    // Field 22, length-delimited, holding sample_rate 48000.
    EXPECT_EQ(bytes, wire({0xB2, 0x01, 0x04, 0x10, 0x80, 0xF7, 0x02}));
    EXPECT_EQ(parsed<v1::DerivedArtifactDescriptor>(bytes).metadata_case(),
              v1::DerivedArtifactDescriptor::kAudio);
    // Pins the enumerator to the field number that appears in the tag, since code may store or
    // compare the case as a number.
    EXPECT_EQ(static_cast<int>(v1::DerivedArtifactDescriptor::kAudio), 22);

    // A peer that writes two members of one oneof: the later one wins.
    const std::string two = wire({0x8A, 0x01, 0x02, 0x08, 0x40,    // texture width 64
                                  0xBA, 0x01, 0x02, 0x18, 0x03});  // gpu_mesh vertex_layout 3
    const auto back = parsed<v1::DerivedArtifactDescriptor>(two);
    // Texture is field 17 and gpu_mesh is field 23 in these bytes. Both are well formed, and the
    // parser drops the first when it reaches the second, so the order on the wire decides and not
    // the field number.
    EXPECT_EQ(back.metadata_case(), v1::DerivedArtifactDescriptor::kGpuMesh);
    EXPECT_EQ(back.gpu_mesh().vertex_layout_version(), 3u);
    EXPECT_FALSE(back.has_texture());

    // Clearing the oneof removes whichever member is set, so the caller need not know which one it
    // was.
    descriptor.clear_metadata();
    EXPECT_EQ(descriptor.metadata_case(), v1::DerivedArtifactDescriptor::METADATA_NOT_SET);
}

TEST(TovelRuntimeWire, NewerPeersFieldsAndEnumValuesSurvive) {
    // Field 99 (varint 1) is unknown to this schema: kept and written after the known fields.
    const std::string with_unknown = wire({0x98, 0x06, 0x01, 0x08, 0x07});
    const auto record = parsed<v1::ComponentRecord>(with_unknown);
    EXPECT_EQ(record.type_id(), 7u);
    // The unknown field came first in the input but is written last, so a message passed on by an
    // older peer keeps its content but not always its exact bytes. Comparing or hashing raw bytes
    // across such a hop would not be reliable.
    EXPECT_EQ(record.SerializeAsString(), wire({0x08, 0x07, 0x98, 0x06, 0x01}));

    // Enums are open: kind 9 is kept as the number, not dropped.
    const auto blob = parsed<v1::CookedAssetBlob>(wire({0x10, 0x09}));
    // The cast is needed because 9 has no enumerator here; a switch over this enum needs a branch
    // for such values.
    EXPECT_EQ(static_cast<int>(blob.kind()), 9);
    EXPECT_EQ(blob.SerializeAsString(), wire({0x10, 0x09}));
}

TEST(TovelRuntimeWire, MalformedInputFailsAsAWhole) {
    // 0xC3 starts a two-byte character, but 0x28 is no continuation byte. The length case promises
    // five bytes and supplies one. The varint case ends on a byte whose continuation bit says more
    // follow. Field number 0 is not allowed in any message.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"string field with invalid UTF-8", wire({0x22, 0x02, 0xC3, 0x28})},
        {"length running past the end", wire({0x22, 0x05, 'a'})},
        {"truncated varint", wire({0x08, 0x80})},
        {"field number 0", wire({0x00, 0x01})},
    };
    // Each case gets its own entity, so nothing left by one failed parse can affect the next.
    for (const auto& c : cases) {
        v1::CookedEntity entity;
        EXPECT_FALSE(entity.ParseFromString(c.bytes)) << c.what;
    }
    // The bytes fields are never checked for UTF-8.
    EXPECT_TRUE(v1::ComponentRecord().ParseFromString(wire({0x12, 0x02, 0xC3, 0x28})));
}

}  // namespace
