/*
 * Turns pointer presses, moves and releases into element states, queued action events and gameplay
 * input. A press hit-tests the computed layouts and binds the pointer to an element in
 * pointer_captures; pointer_hovers and pointer_sticks hold what the pointer is over and how far it
 * deflects a stick. While the capture lasts, apply_gameplay_input and apply_gameplay_look read it
 * into the frame, and a release ends it and may queue an action. Press and release flags stay
 * raised until clear_gameplay_one_shots, so the frame has to be filled before that call. Visual
 * feedback is patched into the existing draw_commands, and revision goes up when they change.
 */
#include "engine/world/ui_system.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tovel {

namespace {

// Matched by exact string against an element's action. Any other non-empty action still reaches
// pending_actions on release but drives no gameplay input.
const std::string kJump = "input.jump";
const std::string kPrimary = "input.primary";
const std::string kSecondary = "input.secondary";
const std::string kMoveLeft = "input.move.left";
const std::string kMoveRight = "input.move.right";
const std::string kMoveUp = "input.move.up";
const std::string kMoveDown = "input.move.down";
const std::string kMoveStick = "input.move.stick";
const std::string kLookStick = "input.look.stick";

// A fraction of the stick's radius, not a distance in layout units.
constexpr float kStickDeadZone = 0.1f;
// Look delta per second at full deflection. Together with the step cap below, one call adds at
// most 150 * 0.1 = 15 per axis, so a long frame cannot swing the view far.
constexpr float kLookSpeed = 150.0f;
constexpr float kMaxLookStep = 0.1f;
// Bounds the walk up the parents, so a parent cycle cannot loop forever.
constexpr int kMaxAncestorLinks = 256;

using Vec2 = std::array<float, 2>;

// All four edges count as inside, so two touching rectangles both contain a point on their shared
// edge. A rectangle without area contains nothing.
bool contains_point(const Rect& r, float x, float y) {
    return r.width > 0.0f && r.height > 0.0f && r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height;
}

bool is_stick(const std::string& action) { return action == kMoveStick || action == kLookStick; }

// A vector longer than 1 scaled down to length 1.
Vec2 limited_to_unit(Vec2 v) {
    // Shorter vectors pass unchanged, which keeps partial deflection and means a zero vector is
    // never divided.
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    return length > 1.0f ? Vec2{v[0] / length, v[1] / length} : v;
}

// Pressed wins over hovered. White is the neutral tint, since tints are multiplied into the
// colour.
Rgba tint_of(const UiDrawCommand& command, bool hovered, bool pressed) {
    if (pressed) {
        return command.pressed_tint;
    }
    if (hovered) {
        return command.hover_tint;
    }
    return {1.0f, 1.0f, 1.0f, 1.0f};
}

// The element's interaction when it exists and takes input.
const UiInteraction* enabled_interaction(const RuntimeRegistry& registry, StableEntityId element) {
    const UiInteraction* interaction = registry.try_get<UiInteraction>(element);
    return interaction && interaction->interaction_enabled ? interaction : nullptr;
}

// Creates the state on first use. The element must be registered, because the entity lookup is
// dereferenced without a check; both callers have established that before they get here.
RuntimeUiInteraction& runtime_interaction_of(RuntimeRegistry& registry, StableEntityId element) {
    const ecs::entity entity = *registry.entt_entity(element);
    if (RuntimeUiInteraction* existing = registry.registry.try_get<RuntimeUiInteraction>(entity)) {
        return *existing;
    }
    return registry.registry.emplace<RuntimeUiInteraction>(entity);
}

}  // namespace

// Searches from the back, so where elements overlap the one listed last wins. A disabled or
// invisible element is passed over and lets the one beneath it take the hit. A miss returns an
// unset id, which callers test with is_set.
StableEntityId UiSystem::hit_test(const RuntimeRegistry& registry, float x, float y) const {
    for (auto element = interactive_elements.rbegin(); element != interactive_elements.rend(); ++element) {
        if (!registry.contains(*element)) {
            continue;
        }
        const UiComputedLayout* layout = registry.try_get<UiComputedLayout>(*element);
        if (!layout || !layout->visible || !enabled_interaction(registry, *element)) {
            continue;
        }
        // The point has to lie in the clip as well, so a part of the element that is cut off from
        // view cannot be hit.
        if (contains_point(layout->rect, x, y) && contains_point(layout->clip, x, y)) {
            return *element;
        }
    }
    return StableEntityId{};
}

// Compares actions, not elements: two buttons with the same action count as one control.
// except_pointer lets a caller ask whether anyone else is still holding it.
bool UiSystem::action_is_captured(const RuntimeRegistry& registry, const std::string& action,
                                  std::optional<std::uint64_t> except_pointer) const {
    for (const auto& [pointer, element] : pointer_captures) {
        if (except_pointer && pointer == *except_pointer) {
            continue;
        }
        const UiInteraction* interaction = enabled_interaction(registry, element);
        if (interaction && registry.contains(element) && interaction->action == action) {
            return true;
        }
    }
    return false;
}

bool UiSystem::pointer_down(RuntimeRegistry& registry, float x, float y, std::uint64_t pointer) {
    const StableEntityId element = hit_test(registry, x, y);
    if (!element.is_set()) {
        return false;
    }
    const UiInteraction interaction = *registry.try_get<UiInteraction>(element);
    // Has to be asked before the capture is stored below. Afterwards the new press would find
    // itself, and the press flags would never be raised.
    const bool held = action_is_captured(registry, interaction.action, std::nullopt);
    if (interaction.focusable) {
        clear_focus(registry, element);
        runtime_interaction_of(registry, element).focused = true;
    }
    // A pointer holds one element at a time; a second press without a release replaces the earlier
    // capture.
    pointer_captures[pointer] = element;
    pointer_hovers[pointer] = element;
    // Deflects a stick from the first touch, so pressing it off centre steers without waiting for
    // a move.
    update_analog_pointer(registry, element, pointer, x, y);
    if (!held) {
        if (interaction.action == kJump) {
            jump_pressed = true;
        } else if (interaction.action == kPrimary) {
            primary_pressed = true;
        } else if (interaction.action == kSecondary) {
            secondary_pressed = true;
        }
    }
    sync_runtime_interactions(registry);
    return true;
}

// Moving never changes the capture, only the hover, so a button stays pressed when the pointer
// slides off it. The result is true over an element and also anywhere else while the pointer holds
// one.
bool UiSystem::pointer_move(RuntimeRegistry& registry, float x, float y, std::uint64_t pointer) {
    const auto capture = pointer_captures.find(pointer);
    const bool holds = capture != pointer_captures.end();
    if (holds) {
        // A stick keeps steering when the finger leaves it.
        update_analog_pointer(registry, capture->second, pointer, x, y);
    }
    const StableEntityId hovered = hit_test(registry, x, y);
    if (hovered.is_set()) {
        pointer_hovers[pointer] = hovered;
    } else {
        pointer_hovers.erase(pointer);
    }
    sync_runtime_interactions(registry);
    return hovered.is_set() || holds;
}

// Raises the release only when the last pointer lets go of the action. With two pointers on
// input.primary, lifting the first raises nothing and lifting the second sets primary_released.
// Other actions have no release flag.
void UiSystem::raise_release(const RuntimeRegistry& registry, const std::string& action, std::uint64_t pointer) {
    if (action_is_captured(registry, action, pointer)) {
        return;
    }
    if (action == kPrimary) {
        primary_released = true;
    } else if (action == kSecondary) {
        secondary_released = true;
    }
}

bool UiSystem::pointer_up(RuntimeRegistry& registry, float x, float y, std::uint64_t pointer) {
    const auto capture = pointer_captures.find(pointer);
    // A pointer that pressed nothing here has only a hover to drop. The result then says whether
    // it was lifted over an element.
    if (capture == pointer_captures.end()) {
        pointer_hovers.erase(pointer);
        sync_runtime_interactions(registry);
        return hit_test(registry, x, y).is_set();
    }
    // Copied out first, because erasing the capture invalidates the iterator it is read from.
    const StableEntityId held = capture->second;
    pointer_captures.erase(capture);
    pointer_sticks.erase(pointer);
    sync_stick_visual(registry, held, {0.0f, 0.0f});
    pointer_hovers.erase(pointer);
    if (!registry.contains(held)) {
        return false;
    }
    const StableEntityId over = hit_test(registry, x, y);
    if (const UiInteraction* interaction = enabled_interaction(registry, held)) {
        raise_release(registry, interaction->action, pointer);
        // An action fires only if the pointer is lifted over the element it pressed. Dragging off
        // before letting go gives up the action, yet the gameplay release above is still raised so
        // that a held button does not stick.
        if (over == held && !interaction->action.empty()) {
            pending_actions.push_back({held, interaction->action});
        }
    }
    sync_runtime_interactions(registry);
    return true;
}

// Ends a hold without queueing an action. It reads the interaction even when it is disabled, so
// the release is raised for a control that was switched off while held.
void UiSystem::pointer_cancel(RuntimeRegistry& registry, std::optional<std::uint64_t> pointer) {
    if (pointer) {
        if (const auto capture = pointer_captures.find(*pointer); capture != pointer_captures.end()) {
            const StableEntityId held = capture->second;
            pointer_captures.erase(capture);
            pointer_sticks.erase(*pointer);
            sync_stick_visual(registry, held, {0.0f, 0.0f});
            if (const UiInteraction* interaction = registry.try_get<UiInteraction>(held)) {
                raise_release(registry, interaction->action, *pointer);
            }
        }
        pointer_hovers.erase(*pointer);
    } else {
        // Here every hold ends at once, so the releases are raised directly: asking raise_release
        // would find the other captures still in the map and suppress them.
        for (const auto& [held_pointer, held] : pointer_captures) {
            const UiInteraction* interaction = registry.try_get<UiInteraction>(held);
            if (!interaction) {
                continue;
            }
            if (interaction->action == kPrimary) {
                primary_released = true;
            } else if (interaction->action == kSecondary) {
                secondary_released = true;
            }
            sync_stick_visual(registry, held, {0.0f, 0.0f});
        }
        pointer_captures.clear();
        pointer_hovers.clear();
        pointer_sticks.clear();
    }
    sync_runtime_interactions(registry);
}

void UiSystem::set_input_capabilities(RuntimeRegistry& registry, bool direct_touch, bool gamepad) {
    // Returns early when nothing changed, so repeating the same capabilities does not break off
    // the holds in progress.
    if (direct_touch == direct_touch_available && gamepad == gamepad_connected) {
        return;
    }
    direct_touch_available = direct_touch;
    gamepad_connected = gamepad;
    pointer_cancel(registry, std::nullopt);
    // The releases the cancel just raised belong to controls that vanish
    // with the capability change, not to the player.
    clear_gameplay_one_shots();
    dirty = true;
}

// Adds the held controls to what the frame already carries. It is const and leaves the one-shot
// flags raised, so a second call before they are cleared reports the same press again.
void UiSystem::apply_gameplay_input(const RuntimeRegistry& registry, RuntimeInputFrame& frame) const {
    Vec2 move{0.0f, 0.0f};
    bool primary_held = false;
    bool secondary_held = false;
    for (const auto& [pointer, element] : pointer_captures) {
        const UiInteraction* interaction = registry.contains(element) ? enabled_interaction(registry, element) : nullptr;
        if (!interaction) {
            continue;
        }
        const std::string& action = interaction->action;
        if (action == kPrimary) {
            primary_held = true;
        } else if (action == kSecondary) {
            secondary_held = true;
        } else if (action == kMoveLeft) {
            // Directions are summed, so left and right held together cancel out.
            move[0] -= 1.0f;
        } else if (action == kMoveRight) {
            move[0] += 1.0f;
        } else if (action == kMoveUp) {
            move[1] += 1.0f;
        } else if (action == kMoveDown) {
            move[1] -= 1.0f;
        } else if (action == kMoveStick) {
            if (const auto stick = pointer_sticks.find(pointer); stick != pointer_sticks.end()) {
                // Screen y grows downwards; gameplay y grows up.
                move[0] += stick->second[0];
                move[1] -= stick->second[1];
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        // The clamp keeps several sources from exceeding full speed: a keyboard axis of 1 plus a
        // held right button gives 2 and is cut to 1, while a held left button brings it to 0.
        frame.keyboard_axis[i] = std::clamp(frame.keyboard_axis[i] + move[i], -1.0f, 1.0f);
    }
    // OR keeps what other input devices have already set in the frame; a control that is not held
    // never clears it.
    frame.primary_down = frame.primary_down || primary_held;
    frame.secondary_down = frame.secondary_down || secondary_held;
    frame.jump_pressed = frame.jump_pressed || jump_pressed;
    frame.primary_pressed = frame.primary_pressed || primary_pressed;
    frame.primary_released = frame.primary_released || primary_released;
    frame.secondary_pressed = frame.secondary_pressed || secondary_pressed;
    frame.secondary_released = frame.secondary_released || secondary_released;
}

void UiSystem::apply_gameplay_look(const RuntimeRegistry& registry, RuntimeInputFrame& frame, float dt) const {
    Vec2 look{0.0f, 0.0f};
    for (const auto& [pointer, element] : pointer_captures) {
        const UiInteraction* interaction = registry.contains(element) ? enabled_interaction(registry, element) : nullptr;
        if (!interaction || interaction->action != kLookStick) {
            continue;
        }
        if (const auto stick = pointer_sticks.find(pointer); stick != pointer_sticks.end()) {
            look[0] += stick->second[0];
            look[1] += stick->second[1];
        }
    }
    // Limits the length of the sum rather than each axis, so a diagonal turns no faster than a
    // straight push and two look sticks no faster than one.
    look = limited_to_unit(look);
    // A stick held fully right with dt 0.016 adds 1 * 150 * 0.016 = 2.4. A dt of 0.5 counts as
    // 0.1, and a negative one as 0.
    const float step = std::clamp(dt, 0.0f, kMaxLookStep);
    frame.look_delta[0] += look[0] * kLookSpeed * step;
    frame.look_delta[1] += look[1] * kLookSpeed * step;
}

std::vector<UiActionEvent> UiSystem::take_actions() {
    std::vector<UiActionEvent> taken = std::move(pending_actions);
    // A moved-from vector is only guaranteed to be valid, not empty; clearing it makes sure an
    // event is handed out once.
    pending_actions.clear();
    return taken;
}

// Captures stay untouched, so a button that is still held keeps its down state in the next frame.
void UiSystem::clear_gameplay_one_shots() {
    jump_pressed = false;
    primary_pressed = false;
    primary_released = false;
    secondary_pressed = false;
    secondary_released = false;
}

// All checks come before the old focus is cleared, so a refused request leaves the current focus
// where it was.
bool UiSystem::focus(RuntimeRegistry& registry, StableEntityId element) {
    if (!registry.contains(element)) {
        return false;
    }
    const UiInteraction* interaction = enabled_interaction(registry, element);
    if (!interaction || !interaction->focusable) {
        return false;
    }
    clear_focus(registry, element);
    runtime_interaction_of(registry, element).focused = true;
    return true;
}

// Leaves keep as it is and does not focus it; callers set that themselves. An id that no entity
// carries clears the focus everywhere.
void UiSystem::clear_focus(RuntimeRegistry& registry, StableEntityId keep) {
    registry.registry.view<const StableIdComponent, RuntimeUiInteraction>().each(
        [&](const StableIdComponent& stable, RuntimeUiInteraction& state) {
            if (stable.id != keep) {
                state.focused = false;
            }
        });
}

// Like the two setters below, it returns false when the component is absent and otherwise sets
// dirty, even if the value is the same as before.
bool UiSystem::set_text(RuntimeRegistry& registry, StableEntityId element, std::string text) {
    UiText* component = registry.try_get<UiText>(element);
    if (!component) {
        return false;
    }
    component->text = std::move(text);
    dirty = true;
    return true;
}

bool UiSystem::set_visible(RuntimeRegistry& registry, StableEntityId element, bool visible) {
    UiLayout* component = registry.try_get<UiLayout>(element);
    if (!component) {
        return false;
    }
    component->visible = visible;
    dirty = true;
    return true;
}

bool UiSystem::set_enabled(RuntimeRegistry& registry, StableEntityId element, bool enabled) {
    UiInteraction* component = registry.try_get<UiInteraction>(element);
    if (!component) {
        return false;
    }
    // Captures are not removed here, but gameplay input reads them through enabled_interaction, so
    // a disabled control stops counting at once even while held.
    component->interaction_enabled = enabled;
    dirty = true;
    return true;
}

bool UiSystem::update_analog_pointer(RuntimeRegistry& registry, StableEntityId element, std::uint64_t pointer,
                                     float x, float y) {
    const UiInteraction* interaction = registry.try_get<UiInteraction>(element);
    const UiComputedLayout* layout = registry.try_get<UiComputedLayout>(element);
    if (!interaction || !is_stick(interaction->action) || !layout) {
        return false;
    }
    const Rect& r = layout->rect;
    // The shorter side sets the radius, and the minimum of 1 prevents a division by zero on a
    // rectangle without area.
    const float radius = std::max(std::min(r.width, r.height) * 0.5f, 1.0f);
    const float dx = (x - (r.x + r.width * 0.5f)) / radius;
    const float dy = (y - (r.y + r.height * 0.5f)) / radius;
    const float length = std::sqrt(dx * dx + dy * dy);
    Vec2 vector{0.0f, 0.0f};
    if (length > kStickDeadZone) {
        // Stretches the range beyond the dead zone to 0..1, so deflection starts at zero instead
        // of jumping to 0.1. On a 100 by 100 stick at the origin, a pointer at {77.5, 50} has
        // length 0.55, giving (0.55 - 0.1) / 0.9 = 0.5. Past the rim it stays at 1.
        const float k = (std::min(length, 1.0f) - kStickDeadZone) / (1.0f - kStickDeadZone);
        vector = {dx / length * k, dy / length * k};
    }
    pointer_sticks[pointer] = vector;
    sync_stick_visual(registry, element, vector);
    return true;
}

// Shifts the draw commands of the elements below the stick in the hierarchy, which leaves the
// stick's own commands in place. A zero vector puts them back at rest.
void UiSystem::sync_stick_visual(RuntimeRegistry& registry, StableEntityId stick, std::array<float, 2> vector) {
    const UiInteraction* interaction = registry.try_get<UiInteraction>(stick);
    const UiComputedLayout* stick_layout = registry.try_get<UiComputedLayout>(stick);
    if (!interaction || !is_stick(interaction->action) || !stick_layout) {
        return;
    }
    // A quarter of the shorter side: on a 100 by 100 stick, a vector of {0.5, 0} shifts the
    // commands 12.5 to the right.
    const float travel = std::min(stick_layout->rect.width, stick_layout->rect.height) * 0.25f;
    // Remembers the answer per element, so an element with several draw commands has its ancestors
    // walked once.
    std::unordered_map<StableEntityId, bool> below_stick;
    const auto is_below = [&](StableEntityId element) {
        if (const auto known = below_stick.find(element); known != below_stick.end()) {
            return known->second;
        }
        bool found = false;
        std::optional<StableEntityId> ancestor = registry.parent(element);
        for (int link = 0; ancestor && link < kMaxAncestorLinks; ++link) {
            if (*ancestor == stick) {
                found = true;
                break;
            }
            ancestor = registry.parent(*ancestor);
        }
        below_stick.emplace(element, found);
        return found;
    };
    bool moved = false;
    for (UiDrawCommand& command : draw_commands) {
        if (!is_below(command.entity)) {
            continue;
        }
        const UiComputedLayout* laid_out = registry.try_get<UiComputedLayout>(command.entity);
        if (!laid_out) {
            continue;
        }
        // Starts from the laid-out position, not from the command's current one, so repeated calls
        // do not add their offsets up.
        const float x = laid_out->rect.x + vector[0] * travel;
        const float y = laid_out->rect.y + vector[1] * travel;
        // Differences up to 0.0001 do not count as movement, so a stick at rest does not raise
        // revision.
        if (std::fabs(command.layout.rect.x - x) > 0.0001f || std::fabs(command.layout.rect.y - y) > 0.0001f) {
            moved = true;
        }
        command.layout.rect.x = x;
        command.layout.rect.y = y;
    }
    if (moved) {
        ++revision;
    }
}

// Adds up all pointers holding the same stick before drawing it, so the result does not depend on
// which is visited last. Captured elements that are not sticks are dropped by sync_stick_visual.
void UiSystem::sync_all_stick_visuals(RuntimeRegistry& registry) {
    std::unordered_map<StableEntityId, Vec2> sums;
    for (const auto& [pointer, element] : pointer_captures) {
        Vec2& sum = sums[element];
        if (const auto stick = pointer_sticks.find(pointer); stick != pointer_sticks.end()) {
            sum[0] += stick->second[0];
            sum[1] += stick->second[1];
        }
    }
    for (const auto& [element, sum] : sums) {
        sync_stick_visual(registry, element, limited_to_unit(sum));
    }
}

// Derives hovered and pressed anew from the pointer maps, so it has to run after they are updated.
// An element stays pressed while at least one pointer holds it. Only entities that already have a
// RuntimeUiInteraction take part, and focus is not touched.
void UiSystem::sync_runtime_interactions(RuntimeRegistry& registry) {
    std::unordered_set<StableEntityId> hovered;
    std::unordered_set<StableEntityId> pressed;
    for (const auto& [pointer, element] : pointer_hovers) {
        hovered.insert(element);
    }
    for (const auto& [pointer, element] : pointer_captures) {
        pressed.insert(element);
    }
    std::vector<StableEntityId> changed;
    registry.registry.view<const StableIdComponent, RuntimeUiInteraction>().each(
        [&](const StableIdComponent& stable, RuntimeUiInteraction& state) {
            const bool is_hovered = hovered.contains(stable.id);
            const bool is_pressed = pressed.contains(stable.id);
            // Collects only real changes, because each one costs a pass over all draw commands.
            if (state.hovered != is_hovered || state.pressed != is_pressed) {
                state.hovered = is_hovered;
                state.pressed = is_pressed;
                changed.push_back(stable.id);
            }
        });
    for (StableEntityId element : changed) {
        sync_command_interaction(registry, element);
    }
}

// Swaps the tint baked into a command's colour by dividing the old one out and multiplying the new
// one in. A base of 0.8 under a hover tint of 0.5 is stored as 0.4; with a pressed tint of 0.25 it
// becomes 0.4 / 0.5 * 0.25 = 0.2. An element without runtime state counts as neither hovered nor
// pressed.
void UiSystem::sync_command_interaction(RuntimeRegistry& registry, StableEntityId element) {
    const RuntimeUiInteraction* state = registry.try_get<RuntimeUiInteraction>(element);
    const bool hovered = state && state->hovered;
    const bool pressed = state && state->pressed;
    bool changed = false;
    for (UiDrawCommand& command : draw_commands) {
        if (command.entity != element || (command.hovered == hovered && command.pressed == pressed)) {
            continue;
        }
        const Rgba old_tint = tint_of(command, command.hovered, command.pressed);
        const Rgba new_tint = tint_of(command, hovered, pressed);
        for (int i = 0; i < 4; ++i) {
            // A zero tint channel erased the colour; there is nothing to undo.
            const float untinted = std::fabs(old_tint[i]) <= 1e-5f ? command.color[i] : command.color[i] / old_tint[i];
            command.color[i] = untinted * new_tint[i];
        }
        // These flags record which tint the colour now contains. They have to change together with
        // it, or the next call would divide by the wrong one.
        command.hovered = hovered;
        command.pressed = pressed;
        changed = true;
    }
    if (changed) {
        ++revision;
    }
}

}  // namespace tovel
