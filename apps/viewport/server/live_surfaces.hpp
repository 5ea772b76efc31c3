#pragma once

// The shared-memory objects this process has made and not yet unlinked. The
// kernel reclaims a dead process's mappings but not the objects' names, so a
// server ended by a signal would leave every live frame behind in /dev/shm.

#include <cstdint>

namespace tovel::viewport {

// Called right after the object is made, and right after it is unlinked.
void note_live_surface(std::uint32_t surface_id) noexcept;
void forget_live_surface(std::uint32_t surface_id) noexcept;

// Unlinks every live object. Only async-signal-safe calls.
void unlink_live_surfaces() noexcept;

// SIGTERM, SIGINT and SIGHUP unlink the live objects, then end the process as
// the signal's default action would (same exit status as before).
void unlink_live_surfaces_on_terminating_signals();

} // namespace tovel::viewport
