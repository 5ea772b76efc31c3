#pragma once

// The byte layout of each captured runtime component: one value type per
// component name, and the reader and writer between that value and its bytes.
// Capture and restore, and the JSON view of a captured state, all go through
// these, so a layout is written down exactly once.
//
// Layout conventions: little-endian; floats as their IEEE-754 bits; bools as
// one byte, written 0 or 1 and read true for any non-zero byte; strings as a
// u32 length and the bytes; ids as their u64 value; a transform as ten floats
// (translation, rotation w x y z, scale).

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "engine/world/runtime_components.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace tovel {

// ORDER MATTERS: the alternatives follow kRuntimeComponentNames one to one.
using RuntimeComponentValue =
    std::variant<RuntimeTransform, RuntimeTag, RuntimeDisabled, RuntimeDisabledInHierarchy, RuntimeParentOverride,
                 RuntimeGroups, AudioSource, AnimationPlayback, RuntimeUvAnimation, KeyboardMove2D,
                 RuntimePhysicsControl, RuntimeTransformOverride, RuntimeTransformTween, RuntimeFollowTarget,
                 RuntimeSpinMotion, RuntimeOrbitMotion, RuntimePingPongMotion, RuntimePulseMotion, RuntimeLifetime>;

inline constexpr std::array<std::string_view, std::variant_size_v<RuntimeComponentValue>> kRuntimeComponentNames = {
    "RuntimeTransform",
    "RuntimeTag",
    "RuntimeDisabled",
    "RuntimeDisabledInHierarchy",
    "RuntimeParentOverride",
    "RuntimeGroups",
    "AudioSource",
    "AnimationPlayback",
    "RuntimeUvAnimation",
    "KeyboardMove2D",
    "RuntimePhysicsControl",
    "RuntimeTransformOverride",
    "RuntimeTransformTween",
    "RuntimeFollowTarget",
    "RuntimeSpinMotion",
    "RuntimeOrbitMotion",
    "RuntimePingPongMotion",
    "RuntimePulseMotion",
    "RuntimeLifetime",
};

// The position of `name` in kRuntimeComponentNames (exact, case-sensitive).
[[nodiscard]] std::optional<std::size_t> runtime_component_index(std::string_view name);

// Reads one component of the named kind; the reader's overrun error passes
// through. Fields the bytes do not carry keep the type's defaults: an
// AnimationPlayback without its transition or clip-range group, a
// RuntimeFollowTarget without localOffset or lookAt, a RuntimeTransformOverride
// without its three flags (all three channels then count as overridden).
// Bytes after the value are left unread.
[[nodiscard]] RuntimeComponentValue read_runtime_component(std::size_t index, BinaryReader& in);

// Writes every field of the layout. Of AudioSource only the five carried
// fields are written.
void write_runtime_component(BinaryWriter& out, const RuntimeComponentValue& value);

void write_runtime_transform(BinaryWriter& out, const RuntimeTransform& transform);
[[nodiscard]] RuntimeTransform read_runtime_transform(BinaryReader& in);

}  // namespace tovel
