/*
 * Pins the binary form of a runtime capsule: the exact bytes of a default capsule, what survives a
 * round trip, how versions 1 and 2 decode, and which error text a damaged input gives. Tests that
 * patch bytes encode a capsule, change the buffer at a known or searched position and decode the
 * result. The fixed offsets hold while the nine leading strings are empty, so those tests leave
 * the strings unset. The filled capsule from the fixtures covers the lists and maps that a default
 * one leaves empty. A replaced operator new, switched on through a thread-local pointer, measures
 * what decoding an oversized count allocates.
 */
#include "engine/state/runtime_capsule_codec.hpp"

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/core/tests/test_support.hpp"
#include "engine/state/tests/runtime_capsule_fixtures.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <limits>
#include <new>

// Counts the bytes the test thread allocates inside an AllocationMeter's
// scope, so a test can show that a hostile count costs almost nothing. Every
// other allocation of the program passes straight through to malloc. Under
// AddressSanitizer, whose own allocator must see every new and delete, nothing
// is replaced and the count is not checked.
namespace {
// Null means that counting is off. While a meter is alive it points at that meter's total.
thread_local std::size_t* g_allocated = nullptr;
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCountsAllocations = false;
#else
// Read by HostileCountsAllocateAlmostNothing, which checks the error text in either build but the
// byte limit only when this is true.
constexpr bool kCountsAllocations = true;

// The replacements below pair malloc with free; GCC cannot see that they replace each other.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // The size is added before malloc is tried, so a huge request counts even if it then fails.
    // Frees never lower the total: it is the sum of the requests, not the peak in use.
    if (g_allocated != nullptr) *g_allocated += size;
    // malloc(0) may return null, which would be taken for an exhausted heap here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace tovel {
namespace {

using test::error_of;
using test::to_hex;

// These are compared as whole strings with what the decoder throws, so rewording a message there
// means changing it here too.
constexpr const char* kOverrun = "cooked binary read exceeded buffer";
constexpr const char* kNotCapsule = "not a Vorn runtime capsule";
constexpr const char* kBadVersion = "unsupported Vorn runtime capsule version";
constexpr const char* kBadLuaKind = "runtime capsule contains an unknown Lua value kind";
constexpr const char* kTrailing = "runtime capsule has trailing data";

// Offsets in a capsule whose nine strings are empty.
constexpr std::size_t kVersionAt = 8;
// Magic (8), version (4), nine string lengths of 4 bytes (36) and four 8-byte numbers (32) add up
// to 80.
constexpr std::size_t kSimulationEnabledAt = 80;
// From 80, two flags (2), two colours of three floats (24) and two more flags (2) lead to 108.
constexpr std::size_t kStrengthAt = 108;
// The strength takes 4 bytes and the input up to the touch flag takes 58: 108 + 4 + 58 = 170.
constexpr std::size_t kLookDeltaAt = 170;
// Look delta (8) and six buttons (6) end at 184. The block opens with a 4-byte length, so the
// snapshot's own bytes start at 188.
constexpr std::size_t kSnapshotBlockAt = 184;

// Counting lasts as long as the object. The global pointer refers to the member of this very
// object, so a meter must stay where it was built, and since the destructor resets the pointer to
// null, two meters on one thread must not overlap.
struct AllocationMeter {
    std::size_t bytes = 0;
    AllocationMeter() { g_allocated = &bytes; }
    ~AllocationMeter() { g_allocated = nullptr; }
};

// Takes the vector by value, so the caller's buffer keeps its bytes. The range must lie inside the
// buffer, as erase does not check it.
std::vector<std::byte> erase_range(std::vector<std::byte> bytes, std::size_t at, std::size_t count) {
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
    return bytes;
}

// Writes the bit pattern itself, so NaN and the infinities reach the buffer without passing
// through the encoder.
void put_f32(std::vector<std::byte>& bytes, std::size_t at, float value) {
    test::put_u32(bytes, at, std::bit_cast<std::uint32_t>(value));
}

// Versions 1 and 2 of `v3`, which must have empty identity strings.
std::vector<std::byte> as_version(const std::vector<std::byte>& v3, std::uint32_t version) {
    auto bytes = v3;
    // The later range goes first. Removing the 4 strength bytes at 108 before this would move the
    // look delta from 170 to 166, and the wrong 14 bytes would be cut.
    if (version <= 1) bytes = erase_range(bytes, kLookDeltaAt, 14);
    if (version <= 2) bytes = erase_range(bytes, kStrengthAt, 4);
    // The version field lies ahead of both cuts, so its offset is the same in each layout.
    test::put_u32(bytes, kVersionAt, version);
    return bytes;
}

// Fixes the layout byte for byte. A change that moves or resizes a field shows up here first, and
// the offsets above then have to be worked out again.
TEST(RuntimeCapsuleCodec, DefaultCapsuleGoldenBytes) {
    const auto bytes = encode_runtime_capsule(RuntimeCapsule{});
    // Two hex digits make a byte, so 9 * 8 zeros stand for 36 bytes. Numbers are little-endian:
    // 3333d33f is the float 0x3fd33333, the default strength 1.65.
    const std::string golden =
        "56524e5443415031" "03000000"                          // magic, version
        + std::string(9 * 8, '0')                              // nine empty strings
        + std::string(4 * 16, '0')                             // revision, tick, elapsed, accumulator
        + "0100"                                               // simulation enabled, not paused
        + "8fc2f53c295c0f3dec51383d" "0ad7233e0ad7233e0ad7233e"  // background, ambient
        + "0001" "3333d33f"                                    // occlusion off, shadows on, strength 1.65
        + std::string(2 * 58, '0')                             // input up to the jump and touch flags
        + std::string(2 * 14, '0')                             // look delta and six buttons
        + "36000000" + to_hex(encode_snapshot(CookedSceneSnapshot{}))  // the asset snapshot block
        + "00000000"                                           // entities
        + std::string(2 * 40, '0')                             // empty Lua native state
        + "00000000";                                          // bodies
    EXPECT_EQ(to_hex(bytes), golden);
    // An assertion rather than an expectation, because the older layouts below are cut out of this
    // buffer at fixed offsets.
    ASSERT_EQ(bytes.size(), 290u);
    EXPECT_EQ(encode_snapshot(CookedSceneSnapshot{}).size(), 54u);

    const auto decoded = decode_runtime_capsule(bytes);
    EXPECT_EQ(decoded.format_version, 3u);
    EXPECT_EQ(decoded.state.format_version, 3u);
    EXPECT_EQ(decoded.state.world_settings, WorldSettings{});
    EXPECT_TRUE(decoded.state.simulation_enabled);
    EXPECT_EQ(decoded.state.lua_state, LuaNativeState{});
    // Encoding the decoded capsule again also covers the fields that are not compared one by one.
    EXPECT_EQ(encode_runtime_capsule(decoded), bytes);

    // The same content in the older versions.
    for (std::uint32_t version : {1u, 2u}) {
        const auto old = as_version(bytes, version);
        // Version 1 lacks 14 + 4 bytes (290 - 18 = 272), version 2 lacks the 4 strength bytes (290
        // - 4 = 286).
        EXPECT_EQ(old.size(), version == 1 ? 272u : 286u);
        const auto from_old = decode_runtime_capsule(old);
        EXPECT_EQ(from_old.format_version, version);
        EXPECT_EQ(from_old.state.format_version, version);
        // The decoded capsule still reports its old version, yet the expected bytes carry version
        // 3: the encoder writes the current layout whatever version the capsule came from.
        EXPECT_EQ(encode_runtime_capsule(from_old), bytes);
    }
}

// Gives the fields missing from older layouts values that differ from their defaults, so a default
// after decoding proves that the field was filled in and not read.
TEST(RuntimeCapsuleCodec, OlderVersionsLackStrengthLookAndButtons) {
    RuntimeCapsule capsule;
    capsule.state.world_settings.ambient_occlusion_strength = 2.5f;
    capsule.state.input.look_delta = {1, 2};
    capsule.state.input.primary_down = capsule.state.input.secondary_released = true;
    capsule.state.input.tap_count = 4;
    const auto v3 = encode_runtime_capsule(capsule);
    EXPECT_EQ(decode_runtime_capsule(v3).state.world_settings.ambient_occlusion_strength, 2.5f);

    const auto v2 = decode_runtime_capsule(as_version(v3, 2));
    EXPECT_EQ(v2.state.world_settings.ambient_occlusion_strength, 1.65f);
    // Version 2 drops the strength alone, so look delta and buttons must come back unchanged.
    EXPECT_EQ(v2.state.input, capsule.state.input);

    const auto v1 = decode_runtime_capsule(as_version(v3, 1));
    EXPECT_EQ(v1.state.world_settings.ambient_occlusion_strength, 1.65f);
    // The tap count belongs to the 58 input bytes that version 1 has as well, so it survives while
    // look delta and buttons fall back to their defaults.
    RuntimeInputFrame expected;
    expected.tap_count = 4;
    EXPECT_EQ(v1.state.input, expected);
}

// The accepted range is 0 to 3. Infinity must not end up at 3, nor negative infinity at 0: a
// non-finite value is replaced by 1.65 instead of being clamped.
TEST(RuntimeCapsuleCodec, StoredStrengthIsClampedAndNonFiniteIsDefault) {
    const struct {
        float stored;
        float decoded;
    } cases[] = {
        {-1.0f, 0.0f},
        {5.0f, 3.0f},
        {2.25f, 2.25f},
        {std::numeric_limits<float>::quiet_NaN(), 1.65f},
        {std::numeric_limits<float>::infinity(), 1.65f},
        {-std::numeric_limits<float>::infinity(), 1.65f},
    };
    // The value is patched into the bytes so that the test exercises the decoder, whatever the
    // encoder might do with such a strength.
    for (const auto& c : cases) {
        auto bytes = encode_runtime_capsule(RuntimeCapsule{});
        put_f32(bytes, kStrengthAt, c.stored);
        EXPECT_EQ(decode_runtime_capsule(bytes).state.world_settings.ambient_occlusion_strength, c.decoded)
            << c.stored;
    }
}

TEST(RuntimeCapsuleCodec, FailureTexts) {
    const auto valid = encode_runtime_capsule(RuntimeCapsule{});
    // Each edit works on a fresh copy of the valid capsule, so the cases cannot affect one
    // another.
    auto with = [&](auto edit) {
        auto bytes = valid;
        edit(bytes);
        return bytes;
    };
    std::vector<std::byte> with_lua_kind_3;
    {
        RuntimeCapsule capsule;
        capsule.state.lua_state.world_values["k"] = true;
        with_lua_kind_3 = encode_runtime_capsule(capsule);
        // Kind byte, then the bool: the last body count (4) and the bool (1) follow it
        // after the five remaining empty map counts (20).
        with_lua_kind_3[with_lua_kind_3.size() - 4 - 20 - 2] = std::byte{3};
    }
    // The order of the checks matters. Seven bytes fail as an overrun, not as a wrong magic,
    // because the magic cannot be read in full; eight bytes pass the magic and run out at the
    // version. The snapshot case skips the 4-byte block length to reach the embedded magic.
    const struct {
        const char* what;
        std::vector<std::byte> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, kOverrun},
        {"seven bytes", test::prefix_of(valid, 7), kOverrun},
        {"magic only", test::prefix_of(valid, 8), kOverrun},
        {"bad magic", with([](auto& b) { b[0] = std::byte{'X'}; }), kNotCapsule},
        {"version 0", with([](auto& b) { test::put_u32(b, kVersionAt, 0); }), kBadVersion},
        {"version 4", with([](auto& b) { test::put_u32(b, kVersionAt, 4); }), kBadVersion},
        {"extra byte", with([](auto& b) { b.push_back(std::byte{0}); }), kTrailing},
        {"last byte missing", test::prefix_of(valid, valid.size() - 1), kOverrun},
        {"lua kind 3", with_lua_kind_3, kBadLuaKind},
        {"snapshot magic", with([](auto& b) { b[kSnapshotBlockAt + 4] = std::byte{'X'}; }),
         "unexpected cooked binary magic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { (void)decode_runtime_capsule(c.bytes); }), c.error) << c.what;
    }
}

// Two capsules with equal content but maps filled in opposite order must give identical bytes, so
// the encoding can be compared or hashed as a whole.
TEST(RuntimeCapsuleCodec, FilledCapsuleRoundTripsAndIgnoresInsertionOrder) {
    const auto capsule = test::filled_capsule();
    const auto bytes = encode_runtime_capsule(capsule);
    EXPECT_EQ(encode_runtime_capsule(test::filled_capsule(true)), bytes);

    // The output is sized exactly before it is written.
    EXPECT_EQ(bytes.capacity(), bytes.size());
    // 290 is the full size of a default capsule, so a capacity above it would mean that the buffer
    // was over-reserved or had grown while being written.
    EXPECT_EQ(encode_runtime_capsule(RuntimeCapsule{}).capacity(), 290u);

    const auto decoded = decode_runtime_capsule(bytes);
    EXPECT_EQ(decoded.id, capsule.id);
    EXPECT_EQ(decoded.created_at, capsule.created_at);
    EXPECT_EQ(decoded.state.tick, 340u);
    EXPECT_EQ(decoded.state.physics_accumulator_seconds, 0.004);
    EXPECT_EQ(decoded.state.input, capsule.state.input);
    EXPECT_EQ(decoded.state.world_settings, capsule.state.world_settings);
    EXPECT_EQ(decoded.state.assets, capsule.state.assets);
    EXPECT_EQ(decoded.state.entities, capsule.state.entities);
    EXPECT_EQ(decoded.state.lua_state, capsule.state.lua_state);
    // Stops the test before the index below could reach outside an empty vector.
    ASSERT_EQ(decoded.state.physics_bodies.size(), 2u);
    EXPECT_EQ(decoded.state.physics_bodies[0].linear_velocity, capsule.state.physics_bodies[0].linear_velocity);
    // Covers the rest of the capsule, including the body fields not compared above.
    EXPECT_EQ(encode_runtime_capsule(decoded), bytes);
}

// A flag byte other than 0 counts as true. The encoder writes 1, so the value 2 has to be patched
// in.
TEST(RuntimeCapsuleCodec, NonZeroBoolBytesReadTrue) {
    RuntimeCapsule capsule;
    RuntimeEntityState entity;
    entity.id = StableEntityId{1};
    entity.parent = StableEntityId{2};
    capsule.state.entities.push_back(entity);
    capsule.state.simulation_enabled = false;
    auto bytes = encode_runtime_capsule(capsule);
    bytes[kSimulationEnabledAt] = std::byte{2};
    // Skips the block length (4), the empty snapshot (54), the entity count (4) and the entity id
    // (8), which gives 184 + 70 = 254. The assertion below confirms that the parent flag is there.
    const std::size_t has_parent_at = kSnapshotBlockAt + 4 + 54 + 4 + 8;
    ASSERT_EQ(bytes[has_parent_at], std::byte{1});
    bytes[has_parent_at] = std::byte{2};
    const auto decoded = decode_runtime_capsule(bytes);
    EXPECT_TRUE(decoded.state.simulation_enabled);
    EXPECT_EQ(decoded.state.entities.at(0).parent, StableEntityId{2});
}

// The in-memory maps cannot hold a key twice, so the duplicates are made by renaming keys in the
// encoded bytes. The new names have the same length, which leaves every count and length valid.
TEST(RuntimeCapsuleCodec, RepeatedKeysKeepTheFirstValue) {
    RuntimeCapsule capsule;
    capsule.state.lua_state.world_values = {{"a", 1.0}, {"b", 2.0}};
    capsule.state.lua_state.entity_values[StableEntityId{5}] = {{"x", 1.0}};
    capsule.state.lua_state.entity_values[StableEntityId{6}] = {{"x", 2.0}, {"y", 3.0}};
    auto bytes = encode_runtime_capsule(capsule);
    // Rename the second world key to the first, and entity 6 to 5.
    const auto key_b = std::find(bytes.begin() + kSnapshotBlockAt, bytes.end(), std::byte{'b'});
    *key_b = std::byte{'a'};
    // Zero means not found. It cannot be a real hit, since the search starts at the snapshot
    // block.
    std::size_t entity_six_at = 0;
    // An id (8 bytes) and the count behind it (4) must fit, which also keeps the nine-byte
    // comparison inside the buffer. The pattern is id 6 in little-endian order plus the low byte
    // of its count, 2.
    for (std::size_t i = kSnapshotBlockAt; i + 12 <= bytes.size(); ++i) {
        const std::vector<std::byte> pattern = {std::byte{6}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0},
                                                std::byte{0}, std::byte{0}, std::byte{0}, std::byte{2}};
        if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) entity_six_at = i;
    }
    ASSERT_NE(entity_six_at, 0u);
    bytes[entity_six_at] = std::byte{5};
    const auto lua = decode_runtime_capsule(bytes).state.lua_state;
    EXPECT_EQ(lua.world_values, (LuaValueMap{{"a", 1.0}}));
    ASSERT_EQ(lua.entity_values.size(), 1u);
    // Entity 5 now occurs twice and its value lists are merged: x keeps 1.0 from the first
    // occurrence, while y is new and is taken from the second.
    EXPECT_EQ(lua.entity_values.at(StableEntityId{5}), (LuaValueMap{{"x", 1.0}, {"y", 3.0}}));
}

// The revision and world settings stand both in the capsule and in the embedded snapshot. The
// capsule's own fields win, so 7 is expected and not 99.
TEST(RuntimeCapsuleCodec, EmbeddedSnapshotRevisionAndSettingsAreIgnored) {
    RuntimeCapsule capsule;
    capsule.state.revision = 7;
    auto bytes = encode_runtime_capsule(capsule);
    CookedSceneSnapshot other;
    other.revision = 99;
    other.world_settings.shadows_enabled = false;
    other.world_settings.background_color = {1, 1, 1};
    const auto replacement = encode_snapshot(other);
    // The copy below overwrites exactly 54 bytes and leaves the block length alone, so a
    // replacement of another size would spoil the fields after it.
    ASSERT_EQ(replacement.size(), 54u);
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + kSnapshotBlockAt + 4);
    const auto decoded = decode_runtime_capsule(bytes);
    EXPECT_EQ(decoded.state.revision, 7u);
    EXPECT_EQ(decoded.state.world_settings, WorldSettings{});
}

// Each list count of the format set to 2^32 - 1 fails with the reader's text
// and costs almost no memory. The count's offset is where the encodings of a
// capsule with one item and one without first differ.
TEST(RuntimeCapsuleCodec, HostileCountsAllocateAlmostNothing) {
    using Edit = void (*)(RuntimeCapsule&);
    // The base step builds whatever encloses the list under test. For one entity's values, the
    // entity entry must already be in the base, or the first difference would be the count of
    // entity entries and not the inner count.
    const struct {
        const char* list;
        Edit base;
        Edit add_one;
    } cases[] = {
        {"entities", [](RuntimeCapsule&) {}, [](RuntimeCapsule& c) { c.state.entities.emplace_back(); }},
        {"authored components", [](RuntimeCapsule& c) { c.state.entities.emplace_back(); },
         [](RuntimeCapsule& c) { c.state.entities.back().authored_components.emplace_back(); }},
        {"runtime components", [](RuntimeCapsule& c) { c.state.entities.emplace_back(); },
         [](RuntimeCapsule& c) { c.state.entities.back().runtime_components.emplace_back(); }},
        {"world values", [](RuntimeCapsule&) {}, [](RuntimeCapsule& c) { c.state.lua_state.world_values["k"] = 1.0; }},
        {"entity values", [](RuntimeCapsule&) {},
         [](RuntimeCapsule& c) { c.state.lua_state.entity_values[StableEntityId{1}]; }},
        {"one entity's values", [](RuntimeCapsule& c) { c.state.lua_state.entity_values[StableEntityId{1}]; },
         [](RuntimeCapsule& c) { c.state.lua_state.entity_values[StableEntityId{1}]["k"] = 1.0; }},
        {"timers", [](RuntimeCapsule&) {}, [](RuntimeCapsule& c) { c.state.lua_state.timers["t"]; }},
        {"random states", [](RuntimeCapsule&) {}, [](RuntimeCapsule& c) { c.state.lua_state.module_random_states["m"]; }},
        {"next updates", [](RuntimeCapsule&) {},
         [](RuntimeCapsule& c) { c.state.lua_state.module_next_update_seconds["m"]; }},
        {"input offsets", [](RuntimeCapsule&) {},
         [](RuntimeCapsule& c) { c.state.lua_state.input_offsets[StableEntityId{1}]; }},
        {"bodies", [](RuntimeCapsule&) {}, [](RuntimeCapsule& c) { c.state.physics_bodies.emplace_back(); }},
    };
    for (const auto& c : cases) {
        RuntimeCapsule without;
        c.base(without);
        RuntimeCapsule with = without;
        c.add_one(with);
        const auto shorter = encode_runtime_capsule(without);
        auto bytes = encode_runtime_capsule(with);
        // The shorter encoding bounds the comparison, as std::mismatch with three iterators needs
        // the second range to be at least as long.
        const auto differs = std::mismatch(shorter.begin(), shorter.end(), bytes.begin());
        const auto at = static_cast<std::size_t>(differs.second - bytes.begin());
        // The count goes from 0 to 1 and its low byte comes first, so the first differing byte
        // must be 1. Anything else means that the search hit another field.
        ASSERT_EQ(bytes[at], std::byte{1}) << c.list;
        test::put_u32(bytes, at, 0xffffffffu);
        std::string error;
        std::size_t allocated = 0;
        {
            AllocationMeter meter;
            try {
                (void)decode_runtime_capsule(bytes);
            } catch (const std::runtime_error& e) {
                // Storing the text happens while the meter runs, so its few bytes are part of the
                // total. A std::bad_alloc is not a runtime_error: it would escape this handler and
                // fail the test.
                error = e.what();
            }
            // Read before the scope ends, because the total lives inside the meter.
            allocated = meter.bytes;
        }
        EXPECT_EQ(error, kOverrun) << c.list;
        if (kCountsAllocations) {
            EXPECT_LT(allocated, 4096u) << c.list;
        }
    }
}

TEST(RuntimeCapsuleCodec, CutAndFlippedCapsulesFailCleanly) {
    const std::vector<std::string> allowed = {kOverrun,  kNotCapsule, kBadVersion, kBadLuaKind, kTrailing,
                                              "unexpected cooked binary magic", "unsupported cooked binary version",
                                              "manifest"};
    // Folds the varying texts about derived artifacts into the single word manifest, so the
    // allowed list need not name each of them. Other errors are rethrown unchanged.
    auto decode = [](std::span<const std::byte> input) {
        try {
            (void)decode_runtime_capsule(input);
        } catch (const std::runtime_error& error) {
            // The embedded snapshot's representation lists have their own texts.
            if (std::string_view(error.what()).find("derived artifact") != std::string_view::npos) throw std::runtime_error("manifest");
            throw;
        }
    };
    // The default capsule consists mostly of fixed fields and zero counts; the filled one below
    // takes the sweep into the items of the lists and maps as well.
    test::sweep_truncations_and_flips(encode_runtime_capsule(RuntimeCapsule{}), decode, allowed);
    test::sweep_truncations_and_flips(encode_runtime_capsule(test::filled_capsule()), decode, allowed);
}

}  // namespace
}  // namespace tovel
