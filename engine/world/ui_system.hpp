#pragma once

// The in-game UI of a world: lays the UI trees of the registry out for a
// viewport into computed rectangles and a flat draw list, and turns pointer
// events on that layout into hover, press and focus state, on-screen sticks,
// gameplay input and UI actions.
//
// A tree is rooted at an entity with a UiCanvas; its elements carry any of
// UiLayout, UiVisual, UiImage, UiText and UiInteraction, linked by the
// registry's Parent components. `prepare` rebuilds only when something
// changed (the dirty flag, the viewport size or the safe-area insets); hover,
// press and stick feedback patch the existing draw commands in place and bump
// `revision`, which the renderer compares to refresh its UI items.
//
// No locks: every call comes from the thread that owns the world.

#include "engine/core/ids/stable_id.hpp"
#include "engine/world/runtime_components.hpp"
#include "engine/world/runtime_input_frame.hpp"
#include "engine/world/runtime_registry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel {

using Rgba = std::array<float, 4>;

// One drawable of the UI, in drawing order (later over earlier).
struct UiDrawCommand {
    std::uint8_t kind = 0;  // 0 visual, 1 image, 2 text
    StableEntityId entity;
    UiComputedLayout layout;
    // Already multiplied by the interaction tint of `hovered`/`pressed`.
    Rgba color{1.0f, 1.0f, 1.0f, 1.0f};
    Rgba border_color{0.0f, 0.0f, 0.0f, 0.0f};
    float border_width = 0.0f;
    float corner_radius = 0.0f;
    std::uint64_t asset_id = 0;
    std::uint32_t fit = 1;
    std::string text;
    float font_size = 18.0f;
    std::uint32_t horizontal_align = 0;
    std::uint32_t vertical_align = 1;
    bool wrap = false;
    bool hovered = false;
    bool pressed = false;
    Rgba hover_tint{1.0f, 1.0f, 1.0f, 1.0f};
    Rgba pressed_tint{1.0f, 1.0f, 1.0f, 1.0f};
};

// A press released over the element it began on.
struct UiActionEvent {
    StableEntityId entity;
    std::string action;
    friend bool operator==(const UiActionEvent&, const UiActionEvent&) = default;
};

class UiSystem {
public:
    bool dirty = true;
    bool direct_touch_available = false;
    bool gamepad_connected = false;
    std::uint64_t revision = 1;
    std::int32_t viewport_width = 0;
    std::int32_t viewport_height = 0;
    std::array<float, 4> safe_area_insets{0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom
    std::unordered_map<std::uint64_t, StableEntityId> pointer_captures;
    std::unordered_map<std::uint64_t, StableEntityId> pointer_hovers;
    std::unordered_map<std::uint64_t, std::array<float, 2>> pointer_sticks;
    bool jump_pressed = false;
    bool primary_pressed = false;
    bool primary_released = false;
    bool secondary_pressed = false;
    bool secondary_released = false;
    std::vector<StableEntityId> interactive_elements;  // in drawing order
    std::vector<UiDrawCommand> draw_commands;
    std::vector<UiActionEvent> pending_actions;

    // Layout.
    void prepare(RuntimeRegistry& registry, std::int32_t width, std::int32_t height, std::array<float, 4> insets);
    void invalidate() { dirty = true; }
    void clear(RuntimeRegistry& registry);
    [[nodiscard]] bool has_canvas(const RuntimeRegistry& registry) const;

    // Pointers. Each returns whether the UI took the event.
    [[nodiscard]] StableEntityId hit_test(const RuntimeRegistry& registry, float x, float y) const;
    bool pointer_down(RuntimeRegistry& registry, float x, float y, std::uint64_t pointer);
    bool pointer_move(RuntimeRegistry& registry, float x, float y, std::uint64_t pointer);
    bool pointer_up(RuntimeRegistry& registry, float x, float y, std::uint64_t pointer);
    void pointer_cancel(RuntimeRegistry& registry, std::optional<std::uint64_t> pointer);
    void set_input_capabilities(RuntimeRegistry& registry, bool direct_touch, bool gamepad);

    // Gameplay input.
    void apply_gameplay_input(const RuntimeRegistry& registry, RuntimeInputFrame& frame) const;
    void apply_gameplay_look(const RuntimeRegistry& registry, RuntimeInputFrame& frame, float dt) const;
    [[nodiscard]] std::vector<UiActionEvent> take_actions();
    void clear_gameplay_one_shots();

    // Focus and element state.
    bool focus(RuntimeRegistry& registry, StableEntityId element);
    void clear_focus(RuntimeRegistry& registry, StableEntityId keep);
    [[nodiscard]] bool action_is_captured(const RuntimeRegistry& registry, const std::string& action,
                                          std::optional<std::uint64_t> except_pointer) const;
    bool set_text(RuntimeRegistry& registry, StableEntityId element, std::string text);
    bool set_visible(RuntimeRegistry& registry, StableEntityId element, bool visible);
    bool set_enabled(RuntimeRegistry& registry, StableEntityId element, bool enabled);

    // Sticks and tints.
    bool update_analog_pointer(RuntimeRegistry& registry, StableEntityId element, std::uint64_t pointer, float x,
                               float y);
    void sync_stick_visual(RuntimeRegistry& registry, StableEntityId stick, std::array<float, 2> vector);
    void sync_all_stick_visuals(RuntimeRegistry& registry);
    void sync_runtime_interactions(RuntimeRegistry& registry);
    void sync_command_interaction(RuntimeRegistry& registry, StableEntityId element);

private:
    struct LayoutPass;
    void layout_element(LayoutPass& pass, StableEntityId element, Rect rect, Rect clip, float scale,
                        bool parent_visible, int depth);
    void emit_commands(RuntimeRegistry& registry, StableEntityId element, const UiComputedLayout& layout);
    // Raises primary_released or secondary_released for a released action
    // unless another pointer still holds that action.
    void raise_release(const RuntimeRegistry& registry, const std::string& action, std::uint64_t pointer);
};

}  // namespace tovel
