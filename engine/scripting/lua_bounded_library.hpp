#pragma once

// The sandbox's own versions of the table and string library functions
// whose work grows with their data. Each charges the budget as it goes (a
// table function per element it reads, writes or compares, and again for
// every length it reads), so a lying __len or a huge range ends in the
// budget error at the moment the work is done, never after it.

#include <cstddef>

extern "C" {
#include <lua.h>
}

namespace tovel {

// Replaces the bounded functions of the table library at `tables`.
void install_bounded_table_functions(lua_State* state, int tables);

// Replaces the pattern functions, rep and byte of the string library at
// `strings`.
void install_bounded_string_functions(lua_State* state, int strings);

// Replaces `library[name]` by `wrapper` with the original as its upvalue.
void wrap_library_field(lua_State* state, int library, const char* name, lua_CFunction wrapper);

// Calls the original function kept as upvalue 1 with the same arguments.
int call_original(lua_State* state);

// A charge worked out in floating point (a range's length over a rate), as
// charge_budget takes it: from 4e9 on, far past any budget, it is the uint32
// maximum, so a huge count can neither wrap nor overflow the conversion.
std::size_t charge_of(double instructions);

}  // namespace tovel
