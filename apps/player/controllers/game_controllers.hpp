#pragma once

// Game controllers for the runtime: once per frame the host reads the one
// active controller and hands the reading to the renderer. Controllers are
// SDL game controllers, enumerated here on every poll, because the window's
// event loop consumes SDL's device events. The active controller is the one
// that last reported input; without one, the first wired (attached)
// controller, else the first controller, else the first pad-only joystick.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tovel::runtime {

// One polled state: raw values, sticks -1..1 with y up, triggers 0..1; no
// dead zone (the renderer applies it). All zero without a controller.
struct GameControllerReading {
    bool connected = false;
    float left_stick_x = 0;
    float left_stick_y = 0;
    float right_stick_x = 0;
    float right_stick_y = 0;
    float left_trigger = 0;
    float right_trigger = 0;
    std::uint32_t buttons = 0;

    bool operator==(const GameControllerReading&) const = default;
};

// Button bits of GameControllerReading::buttons.
enum GameControllerButton : std::uint32_t {
    kButtonA = 1,
    kButtonB = 2,
    kButtonX = 4,
    kButtonY = 8,
    kLeftShoulder = 16,
    kRightShoulder = 32,
    kOptionsButton = 64,
    kMenuButton = 128,
    kLeftThumbstickButton = 256,
    kRightThumbstickButton = 512,
    kDpadUp = 1024,
    kDpadDown = 2048,
    kDpadLeft = 4096,
    kDpadRight = 8192,
};

// Tracks the connected controllers of the process. Main thread only.
class GameControllerMonitor {
public:
    using LogLine = std::function<void(const std::string&)>;

    // `log` receives the "Vorn game controller ..." lines (standard error
    // when empty). Nothing is opened until the first call below.
    explicit GameControllerMonitor(LogLine log = {});
    ~GameControllerMonitor();
    GameControllerMonitor(const GameControllerMonitor&) = delete;
    GameControllerMonitor& operator=(const GameControllerMonitor&) = delete;

    // Starts monitoring once: the controllers present then are logged as
    // "already connected".
    void initialize();
    // Enumerates again and logs the discovery line with the number connected.
    void refresh_discovery();
    [[nodiscard]] bool connected();
    // Reads the active controller (all zero without one).
    [[nodiscard]] GameControllerReading poll();

private:
    struct Device;
    void start_if_needed();
    void enumerate(const char* arrival_word);
    void write(const std::string& line) const;
    [[nodiscard]] const Device* active_device() const;

    LogLine log_;
    bool started_ = false;
    bool subsystem_ = false;
    std::map<std::int32_t, std::unique_ptr<Device>> devices_;  // by SDL instance id
    std::int32_t current_ = -1;
};

// The process's monitor, for the host: the three entries and the frame poll,
// which hands the reading (also when none is connected) to `deliver`.
void initialize_apple_gamepad_input();
void refresh_apple_gamepad_discovery();
[[nodiscard]] bool apple_gamepad_connected();
void poll_apple_gamepad_input(const std::function<void(const GameControllerReading&)>& deliver);

}  // namespace tovel::runtime
