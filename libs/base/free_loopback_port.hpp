#pragma once

// Ports on 127.0.0.1 picked by the system. A free port is one nobody
// listens on now, for a child program that must listen where its parent and
// a second child can find it. It is only free when asked: the child binds it
// a moment later, and one that loses the port to another program fails to
// start, so callers launch again with a fresh port rather than retrying the
// same one. A held port is the opposite: an address that must stay
// unreachable, kept by the caller for as long as it needs it.

#include <cstdint>
#include <optional>
#include <string>

namespace tovel {

// None when no socket can be bound (out of descriptors, no loopback).
[[nodiscard]] std::optional<std::uint16_t> free_loopback_port();

// A port on 127.0.0.1 bound but never listened on, for as long as `fd` is
// open: every connection to it is refused and no other program can take it.
// For a peer that must stay unreachable; none as above.
struct HeldLoopbackPort {
    int fd = -1;
    std::uint16_t port = 0;
};
[[nodiscard]] std::optional<HeldLoopbackPort> hold_loopback_port();

// "127.0.0.1:<free port>", or none as above.
[[nodiscard]] std::optional<std::string> free_loopback_address();

}  // namespace tovel
