/*
 * Drives the controller monitor with SDL's virtual joysticks and checks its readings and log
 * lines. Each test attaches devices through the fixture, sets axes, buttons or hats on the
 * returned handles, and polls the monitor, which picks the new state up on that poll. The fixture
 * collects the log lines and detaches the devices afterwards. Most tests attach their devices
 * before they build the monitor, so those count as already connected.
 */
#include "apps/player/controllers/game_controllers.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tovel::runtime {
namespace {

// Virtual joysticks stand in for real controllers. SDL's joystick subsystem
// is held for the whole test so the virtual devices outlive the monitors.
class GameControllers : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the virtual devices: real pads of the machine stay out.
        ::setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
        ::setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
        // Must follow the two settings above, which SDL looks at when the joystick subsystem
        // starts.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        for (auto* joystick : opened_) SDL_JoystickClose(joystick);
        // Runs from the last index down, because detaching a device moves the ones behind it
        // forward and an upward walk would skip some.
        for (int index = SDL_NumJoysticks() - 1; index >= 0; --index) {
            if (SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    SDL_Joystick* attach_controller() {
        // One axis and one button for each SDL enumerator, so the tests can use the enumerators
        // directly as indexes on the joystick.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        return open(index);
    }
    SDL_Joystick* attach_pad_only() {
        // No axes, two buttons and one hat, with an unknown type: SDL does not treat it as a game
        // controller, and the hat is what makes the monitor keep it.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 0, 2, 1);
        EXPECT_GE(index, 0) << SDL_GetError();
        return open(index);
    }
    SDL_Joystick* open(int index) {
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        // Remembered so that TearDown can close the handle; tests do not close it themselves.
        opened_.push_back(joystick);
        return joystick;
    }

    std::vector<std::string> lines_;
    GameControllerMonitor::LogLine log() {
        // Captures the fixture, which is fine as each monitor is a local of its test and ends
        // before the fixture does.
        return [this](const std::string& line) { lines_.push_back(line); };
    }

private:
    std::vector<SDL_Joystick*> opened_;
};

TEST_F(GameControllers, NoControllerReadsAllZero) {
    GameControllerMonitor monitor(log());
    // Comparing with a default reading also checks that connected is false, not just that the
    // values are zero.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(monitor.poll(), GameControllerReading{});
    EXPECT_FALSE(monitor.connected());
    EXPECT_TRUE(lines_.empty());
}

TEST_F(GameControllers, ExtendedControllerMapsSticksTriggersAndButtons) {
    SDL_Joystick* pad = attach_controller();
    GameControllerMonitor monitor(log());
    ASSERT_TRUE(monitor.connected());

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // SDL's y axis points down, so the lowest raw value must come out as +1.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 32767);   // pulled down
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    auto reading = monitor.poll();
    EXPECT_TRUE(reading.connected);
    EXPECT_FLOAT_EQ(reading.left_stick_x, 1.0f);
    EXPECT_FLOAT_EQ(reading.left_stick_y, 1.0f);
    EXPECT_FLOAT_EQ(reading.right_stick_x, -1.0f);
    EXPECT_FLOAT_EQ(reading.right_stick_y, -1.0f);
    EXPECT_FLOAT_EQ(reading.left_trigger, 0.0f);
    EXPECT_FLOAT_EQ(reading.right_trigger, 1.0f);
    EXPECT_EQ(reading.buttons, 0u);

    // The bits are written as plain numbers rather than taken from the header's names, so a change
    // of a value there fails the test.
    const std::pair<SDL_GameControllerButton, std::uint32_t> buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 1},           {SDL_CONTROLLER_BUTTON_B, 2},
        {SDL_CONTROLLER_BUTTON_X, 4},           {SDL_CONTROLLER_BUTTON_Y, 8},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 16}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 32},
        {SDL_CONTROLLER_BUTTON_BACK, 64},       {SDL_CONTROLLER_BUTTON_START, 128},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 256}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 512},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 1024},  {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2048},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 4096}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 8192},
    };
    for (const auto& [button, bit] : buttons) {
        SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
        EXPECT_EQ(monitor.poll().buttons, bit) << SDL_GameControllerGetStringForButton(button);
        // Released again before the next round, so that each poll sees a single bit.
        SDL_JoystickSetVirtualButton(pad, button, SDL_RELEASED);
    }
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_Y, SDL_PRESSED);
    // Buttons held together are summed: A is 1 and Y is 8.
    EXPECT_EQ(monitor.poll().buttons, 9u);
}

TEST_F(GameControllers, PadOnlyJoystickDrivesTheLeftStick) {
    SDL_Joystick* remote = attach_pad_only();
    GameControllerMonitor monitor(log());
    // A diagonal, to show that one hat position moves both stick axes and sets two direction bits.
    SDL_JoystickSetVirtualHat(remote, 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualButton(remote, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(remote, 1, SDL_PRESSED);
    const auto reading = monitor.poll();
    EXPECT_TRUE(reading.connected);
    EXPECT_FLOAT_EQ(reading.left_stick_x, -1.0f);
    EXPECT_FLOAT_EQ(reading.left_stick_y, 1.0f);
    // Joystick buttons 0 and 1 arrive as A and X, and the hat as up and left: 1 + 4 + 1024 + 4096
    // = 5125.
    EXPECT_EQ(reading.buttons, 1u | 4u | 1024u | 4096u);
    EXPECT_EQ(reading.right_trigger, 0.0f);
    ASSERT_FALSE(lines_.empty());
    EXPECT_NE(lines_.front().find("extended=no"), std::string::npos) << lines_.front();
}

TEST_F(GameControllers, TheLastControllerWithInputIsRead) {
    SDL_Joystick* first = attach_controller();
    SDL_Joystick* second = attach_controller();
    GameControllerMonitor monitor(log());
    // Nobody has pressed anything: the first in the list.
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // This poll also gives both devices their first reading, so the presses below are seen as
    // changes.
    EXPECT_EQ(monitor.poll().buttons, 0u);

    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    EXPECT_EQ(monitor.poll().buttons, 2u);
    // The second stays current while the first is idle.
    EXPECT_EQ(monitor.poll().buttons, 2u);
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_X, SDL_PRESSED);
    // B is still held on the second controller, yet the result is 4 and not 6: one device is read,
    // and devices are not merged.
    EXPECT_EQ(monitor.poll().buttons, 4u);
    std::size_t became_current = 0;
    for (const auto& line : lines_) became_current += line.starts_with("Vorn game controller became current: ");
    // Once for the second controller and once for the first; the idle poll in between adds no
    // line.
    EXPECT_EQ(became_current, 2u);
}

TEST_F(GameControllers, ArrivalsAndDeparturesAreLoggedOnce) {
    attach_controller();
    GameControllerMonitor monitor(log());
    (void)monitor.poll();
    (void)monitor.poll();
    // Two polls leave a single line, since a device is reported when it enters the map and not on
    // later enumerations.
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].rfind("Vorn game controller already connected: vendor=", 0), 0u) << lines_[0];
    // A virtual joystick does not report a wired power level, so it counts as not attached
    // although it is connected.
    EXPECT_NE(lines_[0].find(" attached=no extended=yes"), std::string::npos) << lines_[0];

    // Attached directly rather than through the helper, because detaching needs the index and the
    // helper returns only the handle.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0);
    (void)monitor.poll();
    ASSERT_EQ(lines_.size(), 2u);
    // The wording differs from the first line because this device arrived after monitoring had
    // started.
    EXPECT_EQ(lines_[1].rfind("Vorn game controller connected: ", 0), 0u) << lines_[1];

    SDL_JoystickDetachVirtual(index);
    (void)monitor.poll();
    ASSERT_EQ(lines_.size(), 3u);
    EXPECT_EQ(lines_[2].rfind("Vorn game controller disconnected: ", 0), 0u) << lines_[2];

    monitor.refresh_discovery();
    // The first controller is still there and the second is gone, hence 1.
    EXPECT_EQ(lines_.back(), "Vorn game controller wireless discovery completed; connected=1");
}

}  // namespace
}  // namespace tovel::runtime
