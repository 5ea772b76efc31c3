#pragma once

// Bounds that keep hostile scripts from hanging the host or exhausting its
// memory. Scripts come from project files that any collaborator or agent may
// write, so every number here is an attack bound first and a convenience
// second.

#include <cstddef>
#include <cstdint>

namespace tovel::script_limits {

// Work done inside C functions (allocation, table shuffles, pattern
// matching) is charged to the same counter as VM instructions; the call ends
// when the counter passes this.
inline constexpr std::uint32_t kBudgetInstructions = 110'000;
// VM instructions between two calls of the count hook. One instruction may
// walk a chain of up to 2,000 __index or __newindex tables (Lua's own bound),
// some tens of microseconds, so the interval also bounds how far past the
// CPU ceiling such a loop can run before the hook looks at the clock.
inline constexpr int kHookInterval = 500;
// The hook raises once it has already counted more than this, i.e. when the
// count reaches kBudgetInstructions.
inline constexpr std::uint32_t kBudgetRaiseAfter = kBudgetInstructions - 2 * kHookInterval;
// CPU time one call into a module may use, whatever its instruction count.
// A few Lua operations do work proportional to the size of their data in a
// single instruction (next over a large emptied table rescans its empty
// slots; coercing a long string to a number scans all of it), so counting
// instructions alone cannot bound them. This ceiling is far above what the
// instruction budget of ordinary code takes (a few milliseconds), so it only
// ever ends such pathological calls and the budget stays deterministic for
// every other script.
// Checked builds run the host's own C++ many times slower (checking the
// module contract of a 250,000-entry schema list, which the instruction
// budget allows, takes about 1.1 s there against 30 ms otherwise), so they
// get a higher ceiling.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::int64_t kCallCpuCeilingNanoseconds = 4'000'000'000;
#else
inline constexpr std::int64_t kCallCpuCeilingNanoseconds = 250'000'000;
#endif
// Once a state holds a string this long, the count hook fires every
// kLongStringHookInterval instructions instead: ordering two long strings is
// one instruction that walks both (once per embedded zero byte, through the
// C library's collation), so the ceiling must be checked within a few such
// instructions. Modules that never build long strings keep the cheap
// interval.
inline constexpr std::size_t kLongStringBytes = 1024;
inline constexpr int kLongStringHookInterval = 16;
// A refused allocation makes Lua collect the whole heap before it fails;
// each refusal is charged one instruction per this many live bytes.
inline constexpr std::size_t kRefusedAllocationBytesPerInstruction = 256;
// Text that `load` may compile during one call into a module: the compiler's
// cost is not linear in its input (many jumps to one label), so its input is
// bounded. Its measured CPU time is charged too, at the rate that makes the
// whole ceiling cost the whole budget: an ordinary compile costs a few
// instructions, one that eats into the ceiling costs the budget in step.
inline constexpr std::size_t kMaxLoadBytesPerCall = std::size_t{64} << 10;
inline constexpr std::int64_t kCompileNanosecondsPerInstruction =
    kCallCpuCeilingNanoseconds / kBudgetInstructions;
// Allocated bytes per charged instruction.
inline constexpr std::size_t kAllocationBytesPerInstruction = 128;
// Table elements moved, compared or visited by a table function per charged
// instruction.
inline constexpr std::size_t kTableElementsPerInstruction = 16;
// Estimated pattern-matching steps per charged instruction.
inline constexpr double kPatternStepsPerInstruction = 256.0;

// Memory of one module's Lua state.
inline constexpr std::size_t kStateMemoryBytes = std::size_t{64} << 20;
// Longest string a script may build. Equality and ordering of long strings
// cost one instruction but run over their whole length, so this also bounds
// the work a single instruction can do.
inline constexpr std::size_t kMaxStringBytes = std::size_t{256} << 10;
// Longest subject the pattern functions accept.
inline constexpr std::size_t kMaxPatternSubjectBytes = std::size_t{64} << 10;
// Values table.unpack and string.byte may return at once. Together with
// the stack cap below they keep the VM stack from growing past the cap by
// any way the allocator cannot see.
inline constexpr std::size_t kMaxResultValues = 2048;
// Slots of the VM stack. A callable table whose __call is itself (or a
// chain of such) is resolved inside one call instruction, each link moving
// everything above it one slot up, so the work grows with the square of the
// stack it may fill. Recursion deeper than some thousand calls of a small
// function also ends here, with an out-of-memory error.
inline constexpr std::size_t kMaxStackSlots = 4096;

// Queues, per tick unless noted.
inline constexpr std::size_t kMaxPendingEvents = 1024;
inline constexpr std::size_t kMaxSpawnCommands = 1024;
inline constexpr std::size_t kMaxDestroyCommands = 4096;
inline constexpr std::size_t kMaxStructuralCommands = 4096;
inline constexpr std::size_t kMaxMotionCommands = 8192;
inline constexpr std::size_t kMaxRequests = 1024;  // each of sound, asset and scene requests
// Roots whose descendant lists find_transform_overlap keeps until the
// hierarchy changes; beyond it a root's list is made for the one call.
inline constexpr std::size_t kMaxDescendantCacheRoots = 4096;
// Persistent state, in total.
inline constexpr std::size_t kMaxWorldValues = 4096;
inline constexpr std::size_t kMaxEntityValueEntities = 4096;
inline constexpr std::size_t kMaxValuesPerEntity = 256;
inline constexpr std::size_t kMaxTimers = 4096;
// Bytes of the keys and strings of world values, entity values and timer
// keys together: each of them may be as long as any script string.
inline constexpr std::size_t kMaxStateBytes = std::size_t{16} << 20;
// Diagnostics kept; older ones are dropped first, also while the kept ones
// hold more than kMaxDiagnosticBytes. A longer message is cut to
// kMaxDiagnosticMessageBytes, ending in a marker.
inline constexpr std::size_t kMaxDiagnostics = 1024;
inline constexpr std::size_t kMaxDiagnosticBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxDiagnosticMessageBytes = 4096;
// Bytes of the names and string values of the events queued for the next
// tick; an emit beyond it is refused.
inline constexpr std::size_t kMaxPendingEventBytes = std::size_t{4} << 20;
// Bytes of the texts queued per tick outside the Lua state besides events:
// spawn names and reserved paths, and loop sound keys. A spawn or loop
// request beyond it is refused like one over its queue's cap.
inline constexpr std::size_t kMaxPendingTextBytes = std::size_t{4} << 20;
// Lines of print and warn one module may report per tick, and their length.
inline constexpr int kMaxOutputLinesPerCall = 8;
inline constexpr std::size_t kMaxOutputLineBytes = 1024;

}  // namespace tovel::script_limits
