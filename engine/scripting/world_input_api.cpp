// World methods that read the tick's player input. A World handle without a
// context reads all-zero input.

#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {
namespace {

// Returns the frame by value and substitutes a zeroed one for a null context, so the methods below
// can read any field without a null check of their own.
RuntimeInputFrame input_of(lua_State* state) {
    const LuaScriptContext* context = world_context(state);
    return context ? context->input : RuntimeInputFrame{};
}

// Expects the target table on top of the stack. The pushed value moves the table to -2, and
// lua_setfield pops the value, so the table is on top again for the next field.
void set_number(lua_State* state, const char* field, float value) {
    lua_pushnumber(state, value);
    lua_setfield(state, -2, field);
}

void set_flag(lua_State* state, const char* field, bool value) {
    lua_pushboolean(state, value);
    lua_setfield(state, -2, field);
}

// The flag is chosen at compile time through a member pointer, so the one-line methods at the end
// share this body and differ only in the field they name.
template <bool RuntimeInputFrame::*Flag>
int push_flag(lua_State* state) {
    lua_pushboolean(state, input_of(state).*Flag);
    return 1;
}

}  // namespace

std::array<float, 2> runtime_movement_axis(const RuntimeInputFrame& input) {
    std::array<float, 2> axis{};
    for (int i = 0; i < 2; ++i) {
        // Clamping the sum keeps two devices pushing the same way from exceeding full deflection:
        // keyboard 1 plus touch 0.5 gives 1, while 1 and -1 cancel to 0.
        axis[i] = std::clamp(input.keyboard_axis[i] + input.touch_axis[i], -1.0f, 1.0f);
    }
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
    // Only vectors longer than 1 are scaled, so a diagonal (1, 1) becomes about (0.707, 0.707)
    // while a partial push such as (0.3, 0.4) keeps its strength. The test also keeps a zero
    // vector away from the division.
    if (length > 1.0f) {
        axis[0] /= length;
        axis[1] /= length;
    }
    return axis;
}

int world_input_axis(lua_State* state) {
    const std::array<float, 2> axis = runtime_movement_axis(input_of(state));
    lua_pushnumber(state, axis[0]);
    lua_pushnumber(state, axis[1]);
    return 2;
}

int world_look_delta(lua_State* state) {
    const RuntimeInputFrame input = input_of(state);
    lua_pushnumber(state, input.look_delta[0]);
    lua_pushnumber(state, input.look_delta[1]);
    return 2;
}

int world_gameplay_input(lua_State* state) {
    const RuntimeInputFrame input = input_of(state);
    const std::array<float, 2> axis = runtime_movement_axis(input);
    // The 11 is a size hint matching the fields set below; it avoids rehashing and does not limit
    // the table.
    lua_createtable(state, 0, 11);
    set_number(state, "move_x", axis[0]);
    set_number(state, "move_y", axis[1]);
    set_number(state, "look_x", input.look_delta[0]);
    set_number(state, "look_y", input.look_delta[1]);
    set_flag(state, "primary_down", input.primary_down);
    set_flag(state, "primary_pressed", input.primary_pressed);
    set_flag(state, "primary_released", input.primary_released);
    set_flag(state, "secondary_down", input.secondary_down);
    set_flag(state, "secondary_pressed", input.secondary_pressed);
    set_flag(state, "secondary_released", input.secondary_released);
    set_flag(state, "jump_pressed", input.jump_pressed);
    return 1;
}

int world_tilt(lua_State* state) {
    const RuntimeInputFrame input = input_of(state);
    for (float value : input.tilt) {
        lua_pushnumber(state, value);
    }
    // The result count has to equal the number of values the loop pushed, so it must change
    // together with the size of tilt.
    return 3;
}

int world_touch(lua_State* state) {
    const RuntimeInputFrame input = input_of(state);
    lua_createtable(state, 0, 10);
    set_flag(state, "active", input.touch_active);
    set_number(state, "x", input.touch_position[0]);
    set_number(state, "y", input.touch_position[1]);
    set_number(state, "axis_x", input.touch_axis[0]);
    set_number(state, "axis_y", input.touch_axis[1]);
    set_number(state, "delta_x", input.touch_delta[0]);
    set_number(state, "delta_y", input.touch_delta[1]);
    lua_pushinteger(state, input.tap_count);
    lua_setfield(state, -2, "tap_count");
    set_number(state, "tap_x", input.tap_position[0]);
    set_number(state, "tap_y", input.tap_position[1]);
    return 1;
}

int world_jump_pressed(lua_State* state) { return push_flag<&RuntimeInputFrame::jump_pressed>(state); }
int world_primary_pressed(lua_State* state) { return push_flag<&RuntimeInputFrame::primary_pressed>(state); }
int world_primary_down(lua_State* state) { return push_flag<&RuntimeInputFrame::primary_down>(state); }
int world_secondary_pressed(lua_State* state) { return push_flag<&RuntimeInputFrame::secondary_pressed>(state); }
int world_secondary_down(lua_State* state) { return push_flag<&RuntimeInputFrame::secondary_down>(state); }

}  // namespace tovel
