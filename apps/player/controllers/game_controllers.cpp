/*
 * Keeps a map of open SDL devices in step with what is plugged in, turns each device's state into
 * one common reading, and picks the device whose reading the host gets. The public calls first
 * start SDL's controller subsystem if needed; poll then enumerates, reads every open device, moves
 * current_ to one that changed, and returns the active device's reading. Enumeration must come
 * before reading, because it also refreshes SDL's state. The free functions at the end pass
 * through one monitor kept for the whole process.
 */
#include "apps/player/controllers/game_controllers.hpp"

#include <SDL.h>

#include <cstdio>
#include <vector>

namespace tovel::runtime {
namespace {

// The raw range is lopsided, -32768 to 32767, so each side has its own divisor: -32768 gives
// exactly -1 and 32767 exactly 1. One divisor for both would miss an end or overshoot it.
float axis_value(SDL_GameController* controller, SDL_GameControllerAxis axis) {
    const Sint16 raw = SDL_GameControllerGetAxis(controller, axis);
    return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}

const char* category_of(SDL_GameController* controller) {
    switch (SDL_GameControllerGetType(controller)) {
    case SDL_CONTROLLER_TYPE_XBOX360: return "Xbox 360";
    case SDL_CONTROLLER_TYPE_XBOXONE: return "Xbox One";
    case SDL_CONTROLLER_TYPE_PS3: return "PS3";
    case SDL_CONTROLLER_TYPE_PS4: return "PS4";
    case SDL_CONTROLLER_TYPE_PS5: return "PS5";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return "Switch Pro";
    case SDL_CONTROLLER_TYPE_VIRTUAL: return "Virtual";
    default: return "Unknown";
    }
}

}  // namespace

// An open device: an SDL game controller (the extended profile) or a plain
// joystick with a hat and buttons (the pad-only profile).
struct GameControllerMonitor::Device {
    // A device kept in the map has exactly one of the two handles set; which one decides how it is
    // read, named and closed.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // pad-only devices
    // The reading of the latest poll, against which the next one is compared. It means nothing
    // until read_once is set.
    GameControllerReading last;
    bool read_once = false;

    [[nodiscard]] bool extended() const { return controller != nullptr; }
    [[nodiscard]] SDL_Joystick* raw_joystick() const {
        return controller != nullptr ? SDL_GameControllerGetJoystick(controller) : joystick;
    }
    // SDL cannot tell a cable from a radio directly; a wired power level is
    // the one sign that the controller hangs on the machine.
    [[nodiscard]] bool attached() const {
        return SDL_JoystickCurrentPowerLevel(raw_joystick()) == SDL_JOYSTICK_POWER_WIRED;
    }

    // Takes the state SDL holds at this moment and does not refresh it; enumerate has to run first
    // for the values to be current.
    [[nodiscard]] GameControllerReading read() const {
        GameControllerReading reading;
        reading.connected = true;
        if (controller != nullptr) {
            reading.left_stick_x = axis_value(controller, SDL_CONTROLLER_AXIS_LEFTX);
            reading.left_stick_y = -axis_value(controller, SDL_CONTROLLER_AXIS_LEFTY);  // SDL's y points down
            reading.right_stick_x = axis_value(controller, SDL_CONTROLLER_AXIS_RIGHTX);
            reading.right_stick_y = -axis_value(controller, SDL_CONTROLLER_AXIS_RIGHTY);
            reading.left_trigger = axis_value(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            reading.right_trigger = axis_value(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
            // Pairs SDL's buttons with this runtime's own bits, so the numbers in a reading do not
            // depend on SDL's button order.
            static constexpr std::pair<SDL_GameControllerButton, std::uint32_t> kButtons[] = {
                {SDL_CONTROLLER_BUTTON_A, kButtonA},
                {SDL_CONTROLLER_BUTTON_B, kButtonB},
                {SDL_CONTROLLER_BUTTON_X, kButtonX},
                {SDL_CONTROLLER_BUTTON_Y, kButtonY},
                {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kLeftShoulder},
                {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kRightShoulder},
                {SDL_CONTROLLER_BUTTON_DPAD_UP, kDpadUp},
                {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDpadDown},
                {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kDpadLeft},
                {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kDpadRight},
                {SDL_CONTROLLER_BUTTON_LEFTSTICK, kLeftThumbstickButton},
                {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kRightThumbstickButton},
                {SDL_CONTROLLER_BUTTON_BACK, kOptionsButton},
                {SDL_CONTROLLER_BUTTON_START, kMenuButton},
            };
            for (const auto& [button, bit] : kButtons) {
                if (SDL_GameControllerHasButton(controller, button) &&
                    SDL_GameControllerGetButton(controller, button) != 0) {
                    // Bits add up when buttons are held together: A and Y give 1 + 8 = 9.
                    reading.buttons |= bit;
                }
            }
            return reading;
        }
        // Pad only: the hat drives the left stick; buttons 0 and 1 are A and X.
        const Uint8 hat = SDL_JoystickGetHat(joystick, 0);
        // A hat value is a mask, so a diagonal sets two bits: left and up give 4096 + 1024 = 5120,
        // and below also a stick at -1, 1.
        if (hat & SDL_HAT_UP) reading.buttons |= kDpadUp;
        if (hat & SDL_HAT_DOWN) reading.buttons |= kDpadDown;
        if (hat & SDL_HAT_LEFT) reading.buttons |= kDpadLeft;
        if (hat & SDL_HAT_RIGHT) reading.buttons |= kDpadRight;
        reading.left_stick_x = (hat & SDL_HAT_RIGHT) ? 1.0f : (hat & SDL_HAT_LEFT) ? -1.0f : 0.0f;
        reading.left_stick_y = (hat & SDL_HAT_UP) ? 1.0f : (hat & SDL_HAT_DOWN) ? -1.0f : 0.0f;
        // The button counts are checked first, so a joystick with a single button is never asked
        // for button 1.
        if (SDL_JoystickNumButtons(joystick) > 0 && SDL_JoystickGetButton(joystick, 0)) reading.buttons |= kButtonA;
        if (SDL_JoystickNumButtons(joystick) > 1 && SDL_JoystickGetButton(joystick, 1)) reading.buttons |= kButtonX;
        return reading;
    }

    [[nodiscard]] std::string describe(const char* word) const {
        // SDL may return no name, and appending a null pointer to a string is undefined, hence the
        // "Unknown" fallback below.
        const char* name = controller != nullptr ? SDL_GameControllerName(controller) : SDL_JoystickName(joystick);
        const char* category = controller != nullptr ? category_of(controller) : "Unknown";
        return std::string("Vorn game controller ") + word + ": vendor=" + (name != nullptr ? name : "Unknown") +
               " category=" + category + " attached=" + (attached() ? "yes" : "no") +
               " extended=" + (extended() ? "yes" : "no");
    }

    // Device has no destructor that does this, so whoever drops one from the map must call close
    // first, and only once, as the handles are not reset.
    void close() {
        if (controller != nullptr) SDL_GameControllerClose(controller);
        if (joystick != nullptr) SDL_JoystickClose(joystick);
    }
};

GameControllerMonitor::GameControllerMonitor(LogLine log) : log_(std::move(log)) {}

GameControllerMonitor::~GameControllerMonitor() {
    // The devices are closed while the subsystem still runs; their handles must not be used after
    // it has shut down.
    for (auto& [id, device] : devices_) device->close();
    devices_.clear();
    // SDL counts the starts of a subsystem, so this gives back only the monitor's own start, and
    // only if that start succeeded. Another user in the process keeps it running.
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GameControllerMonitor::write(const std::string& line) const {
    if (log_) {
        log_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void GameControllerMonitor::start_if_needed() {
    if (started_) return;
    // Set before the start is tried, so a failed start is not repeated: subsystem_ stays false,
    // enumerate returns at once, and readings stay all zero.
    started_ = true;
    // Controllers bring up SDL's event subsystem, which would otherwise take
    // SIGINT and SIGTERM for itself: a host that only polls controllers (the
    // viewport server, an embedding application) keeps its own signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    subsystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!subsystem_) return;
    // The devices found here enter the map under this wording, so the enumeration that follows in
    // poll or connected does not report them again as new.
    enumerate("already connected");
}

// Opens new devices (logging them with `arrival_word`) and closes the ones
// that went away.
void GameControllerMonitor::enumerate(const char* arrival_word) {
    if (!subsystem_) return;
    // Brings device state up to date without the event loop; both the attachment check below and
    // the values read later depend on it.
    SDL_GameControllerUpdate();
    for (auto it = devices_.begin(); it != devices_.end();) {
        if (SDL_JoystickGetAttached(it->second->raw_joystick())) {
            ++it;
            continue;
        }
        // The line is written before the handle is closed, because describe asks SDL about the
        // open device.
        write(it->second->describe("disconnected"));
        // Forgets the device that left, so the choice falls back to the list order until another
        // one reports input. No stored device has the id -1, since negative ids are skipped below.
        if (current_ == it->first) current_ = -1;
        it->second->close();
        it = devices_.erase(it);
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // The index is only a place in the list and shifts as devices come and go; the instance id
        // stays with a device while it is connected, so it is the map key.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || devices_.contains(id)) continue;
        auto device = std::make_unique<Device>();
        if (SDL_IsGameController(index)) {
            device->controller = SDL_GameControllerOpen(index);
            // Nothing is stored when opening fails, so the next enumeration tries the device
            // again.
            if (device->controller == nullptr) continue;
        } else {
            device->joystick = SDL_JoystickOpen(index);
            if (device->joystick == nullptr) continue;
            if (SDL_JoystickNumHats(device->joystick) < 1) {
                // Not a controller in any sense this runtime reads.
                SDL_JoystickClose(device->joystick);
                continue;
            }
        }
        write(device->describe(arrival_word));
        devices_.emplace(id, std::move(device));
    }
}

void GameControllerMonitor::initialize() { start_if_needed(); }

void GameControllerMonitor::refresh_discovery() {
    start_if_needed();
    enumerate("connected");
    // Counts the devices that are open after the enumeration, pad-only ones included.
    write("Vorn game controller wireless discovery completed; connected=" + std::to_string(devices_.size()));
}

bool GameControllerMonitor::connected() {
    start_if_needed();
    enumerate("connected");
    return active_device() != nullptr;
}

const GameControllerMonitor::Device* GameControllerMonitor::active_device() const {
    // The device that last showed input wins over wiring and profile, even when it is pad-only.
    if (auto found = devices_.find(current_); found != devices_.end()) return found->second.get();
    // Device order: SDL's device list order, which the instance ids follow.
    const Device* first_extended = nullptr;
    const Device* first_pad_only = nullptr;
    for (int index = 0, count = SDL_NumJoysticks(); index < count; ++index) {
        const auto found = devices_.find(SDL_JoystickGetDeviceInstanceID(index));
        if (found == devices_.end()) continue;
        const Device* device = found->second.get();
        if (device->extended()) {
            // A wired extended controller ends the search at once. With a pad-only joystick, a
            // wireless controller and a wired one in that order, the wired one is chosen; without
            // it, the wireless one.
            if (device->attached()) return device;
            if (first_extended == nullptr) first_extended = device;
        } else if (first_pad_only == nullptr) {
            first_pad_only = device;
        }
    }
    return first_extended != nullptr ? first_extended : first_pad_only;
}

GameControllerReading GameControllerMonitor::poll() {
    start_if_needed();
    enumerate("connected");
    // The current controller is the last one whose state changed.
    for (auto& [id, device] : devices_) {
        const auto reading = device->read();
        // Needs an earlier reading to compare with: a fresh device's stored reading has connected
        // false, so the comparison alone would call it changed. Letting go of a button counts as a
        // change too.
        const bool changed = device->read_once && !(reading == device->last);
        // Input already held at a device's first reading counts, so a controller picked up with a
        // button down becomes current straight away.
        const bool first_input = !device->read_once && (reading.buttons != 0 || reading.left_stick_x != 0 ||
                                                        reading.left_stick_y != 0 || reading.right_stick_x != 0 ||
                                                        reading.right_stick_y != 0 || reading.left_trigger != 0 ||
                                                        reading.right_trigger != 0);
        device->last = reading;
        device->read_once = true;
        if ((changed || first_input) && current_ != id) {
            // If several devices change in one poll, the one with the highest id ends up current,
            // as the map is walked in id order.
            current_ = id;
            write(device->describe("became current"));
        }
    }
    const Device* active = active_device();
    // Each open device was read in the loop above, so the stored reading is from this poll,
    // whether the device is current or a fallback.
    return active != nullptr ? active->last : GameControllerReading{};
}

namespace {

// Built on first use with no log function, so its lines go to standard error.
GameControllerMonitor& process_monitor() {
    static GameControllerMonitor monitor;
    return monitor;
}

}  // namespace

void initialize_apple_gamepad_input() { process_monitor().initialize(); }
void refresh_apple_gamepad_discovery() { process_monitor().refresh_discovery(); }
bool apple_gamepad_connected() { return process_monitor().connected(); }
// The poll runs even when there is no function to deliver to, so arrivals, departures and the
// current controller are still tracked.
void poll_apple_gamepad_input(const std::function<void(const GameControllerReading&)>& deliver) {
    const auto reading = process_monitor().poll();
    if (deliver) deliver(reading);
}

}  // namespace tovel::runtime
