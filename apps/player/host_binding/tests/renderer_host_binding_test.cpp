// What the renderer hosts bind: every completion entry of the content client
// reaches the renderer, and a polled controller arrives in the renderer's
// input with its sticks, triggers and buttons in place.

#include "apps/player/host_binding/renderer_host_binding.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tovel::runtime {
namespace {

TEST(RendererHostBinding, EveryContentCompletionIsBound) {
    const NativeAssetRenderer entries = varev_native_asset_renderer();
    EXPECT_TRUE(entries.complete_mesh_blob_fetch);
    EXPECT_TRUE(entries.complete_mesh_fetch);
    EXPECT_TRUE(entries.resolve_mesh_artifact);
    EXPECT_TRUE(entries.complete_collision_artifact_fetch);
    EXPECT_TRUE(entries.complete_sound_artifact_fetch);
    EXPECT_TRUE(entries.complete_texture_artifact_fetch);
    EXPECT_TRUE(entries.complete_texture_blob_fetch);
    EXPECT_TRUE(entries.note_texture_artifact_metadata);
    EXPECT_TRUE(entries.coalesce_texture_artifact_fetch);
    EXPECT_TRUE(entries.complete_font_blob_fetch);
}

// A virtual SDL controller stands in for a real one; real pads of the
// machine stay out.
TEST(RendererHostBinding, APolledControllerReachesTheRenderersInput) {
    ::setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
    ::setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    RuntimeAppState& state = renderer_state();

    poll_game_controller_into_renderer();
    EXPECT_FALSE(state.interaction.gamepad_connected);
    EXPECT_EQ(state.input.gamepad_buttons, 0u);

    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    poll_game_controller_into_renderer();  // a frame at rest: connected, nothing pressed
    EXPECT_TRUE(state.interaction.gamepad_connected);
    EXPECT_EQ(state.input.gamepad_buttons, 0u);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // pulled down
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_PRESSED);

    poll_game_controller_into_renderer();
    EXPECT_TRUE(state.interaction.gamepad_connected);
    EXPECT_GT(state.input.left_stick[0], 0.9f);
    EXPECT_EQ(state.input.left_stick[1], 0.0f);
    EXPECT_EQ(state.input.right_stick[0], 0.0f);
    EXPECT_LT(state.input.right_stick[1], -0.9f);  // y up
    EXPECT_EQ(state.input.triggers[0], 0.0f);
    EXPECT_GT(state.input.triggers[1], 0.9f);
    EXPECT_EQ(state.input.gamepad_buttons, 1u | 16u);  // A, left shoulder

    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    poll_game_controller_into_renderer();
    EXPECT_FALSE(state.interaction.gamepad_connected);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

} // namespace
} // namespace tovel::runtime
