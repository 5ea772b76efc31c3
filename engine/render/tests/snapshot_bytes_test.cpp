// Snapshot bytes from outside, cut at every length and with flipped bytes:
// the entry point answers false with the decoder's text or loads a scene,
// and never crashes. Needs no graphics device.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovel::runtime {
namespace {

// Encodes two entities, a shape at y = 1 and a light at y = 5, to give a valid snapshot that the
// tests load, cut or alter. The result is a copy, so it does not depend on the encoder's local
// buffer.
std::vector<std::uint8_t> scene_bytes() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 12;
    RenderShape shape;
    shape.color = {0.5f, 0.5f, 0.5f, 1.0f};
    Light light;
    light.kind = 1;
    snapshot.entities.push_back(tovel::test::cooked(
        1, {tovel::test::record_of(tovel::test::transform_at(0, 1, 0)), tovel::test::record_of(shape)}, std::nullopt,
        "/World/Shape"));
    snapshot.entities.push_back(tovel::test::cooked(
        2, {tovel::test::record_of(tovel::test::transform_at(0, 5, 0)), {component_type_id_of<Light>(), encode_light_payload(light)}},
        std::nullopt, "/World/Sun"));
    const std::vector<std::byte> bytes = encode_snapshot(snapshot);
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return {first, first + bytes.size()};
}

TEST(SnapshotBytes, ValidBytesLoadTheSceneIntoTheViewState) {
    const auto bytes = scene_bytes();
    ASSERT_TRUE(varev_renderer_load_snapshot_bytes(bytes.data(), bytes.size()));
    // Loading works on the renderer's shared state, so the effect is read there. The shape becomes
    // the only render item, and the light only a light item.
    const RuntimeAppState& state = renderer_state();
    EXPECT_EQ(state.status_text, "Connected");
    EXPECT_EQ(state.applied_revision, 12u);
    ASSERT_EQ(state.render_items.size(), 1u);
    EXPECT_EQ(state.render_items[0].entity_path, "/World/Shape");
    EXPECT_EQ(state.render_items[0].position, (Vec3{0, 1, 0}));
    ASSERT_EQ(state.light_items.size(), 1u);
    EXPECT_EQ(state.light_items[0].kind, 1u);
    EXPECT_TRUE(state.view_state_dirty);
}

// The decoder is the authority on which prefixes are whole snapshots (it
// accepts some trailing fields as absent); the entry must agree with it and
// report its text.
std::optional<std::string> decoder_error(const std::vector<std::uint8_t>& bytes) {
    // Empty means the decoder accepted the bytes; otherwise the result is its message. The decoded
    // snapshot itself is dropped.
    try {
        (void)decode_snapshot(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

TEST(SnapshotBytes, EveryTruncationAgreesWithTheDecoderAndKeepsTheSceneWhenRefused) {
    const auto bytes = scene_bytes();
    std::size_t refused = 0;
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        // The full scene is loaded again on each round, because a cut that the decoder accepts may
        // have replaced it. The checks after a refusal then start from a known scene.
        ASSERT_TRUE(varev_renderer_load_snapshot_bytes(bytes.data(), bytes.size()));
        // 99 differs from the snapshot's own revision 12, so finding it after a refusal shows that
        // the earlier state was left alone.
        renderer_state().applied_revision = 99; // marks the scene on screen
        // The cut gets its own buffer, so the bytes after its end are not simply the rest of the
        // valid snapshot.
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const auto error = decoder_error(cut);
        EXPECT_EQ(varev_renderer_load_snapshot_bytes(cut.data(), cut.size()), !error.has_value()) << length;
        if (error) {
            ++refused;
            EXPECT_EQ(renderer_state().status_text, "Snapshot decode failed: " + *error) << length;
            EXPECT_EQ(renderer_state().applied_revision, 99u) << length;
            EXPECT_EQ(renderer_state().render_items.size(), 1u) << length;
        }
    }
    // Without this, a decoder that accepted every prefix would pass the loop with none of the
    // refusal checks run.
    EXPECT_GT(refused, bytes.size() / 2);
}

TEST(SnapshotBytes, FlippedBytesNeverCrash) {
    const auto bytes = scene_bytes();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<std::uint8_t> flipped = bytes;
        // XOR with a nonzero value changes the byte at every position. The result may still
        // decode, for example when only a stored number changes, so both outcomes are allowed.
        flipped[at] ^= 0xA5;
        const bool loaded = varev_renderer_load_snapshot_bytes(flipped.data(), flipped.size());
        if (!loaded) {
            // rfind with start 0 can match only at the beginning, so this tests for a prefix. The
            // decoder's own text after it may vary.
            EXPECT_EQ(renderer_state().status_text.rfind("Snapshot decode failed", 0), 0u) << at;
        }
    }
}

} // namespace
} // namespace tovel::runtime
