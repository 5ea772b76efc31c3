#pragma once

#include <cstdlib>
#include <string_view>

namespace tovel::client {

// Whether this process runs beside the throwaway secret service that
// scripts/tests/with-secret-service starts: its marker names the session bus
// the launcher made. Keyring tests write to and lock the default keyring, so
// they run only there, never against a user's own.
inline bool on_private_secret_service() {
    const char* marker = std::getenv("TOVEL_PRIVATE_SECRET_SERVICE");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return marker != nullptr && bus != nullptr && *bus != '\0' && std::string_view(marker) == bus;
}

}  // namespace tovel::client
