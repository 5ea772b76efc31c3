#include "engine/scripting/lua_bounded_library.hpp"

#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"

#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

using namespace script_limits;

// Counts element operations and charges them in batches: charging checks the
// budget and, spaced in time, the CPU ceiling, so a loop over a claimed
// length ends while it runs. Trivially destructible, since a Lua error
// leaves the function by longjmp.
struct ElementMeter {
    lua_State* state;
    std::size_t pending = 0;

    void touch(std::size_t operations = 1) {
        pending += operations;
        if (pending >= kTableElementsPerInstruction) {
            charge_budget(state, pending / kTableElementsPerInstruction);
            pending %= kTableElementsPerInstruction;
        }
    }
};

enum TableNeeds { kRead = 1, kWrite = 2, kLength = 4 };

// A table, or a value whose metatable gives every operation the function
// needs; anything else is an argument error naming a table.
void check_table(lua_State* state, int index, int needs) {
    if (lua_type(state, index) == LUA_TTABLE) {
        return;
    }
    int found = 0;
    if (lua_getmetatable(state, index)) {
        const int metatable = lua_gettop(state);
        const struct {
            int need;
            const char* field;
        } fields[] = {{kRead, "__index"}, {kWrite, "__newindex"}, {kLength, "__len"}};
        for (const auto& field : fields) {
            if ((needs & field.need) && lua_getfield(state, metatable, field.field) != LUA_TNIL) {
                found |= field.need;
            }
            lua_settop(state, metatable);
        }
        lua_pop(state, 1);
    }
    if ((found & needs) != needs) {
        luaL_checktype(state, index, LUA_TTABLE);
    }
}

// The length of the table at `index`. A __len metamethod may answer
// differently every time, so every read is charged on its own and the
// caller walks only the answer it was charged for.
lua_Integer charged_length(lua_State* state, int index, ElementMeter& meter) {
    const lua_Integer length = luaL_len(state, index);
    meter.touch();
    return length;
}

int bounded_table_insert(lua_State* state) {
    ElementMeter meter{state};
    check_table(state, 1, kRead | kWrite | kLength);
    const lua_Integer end = charged_length(state, 1, meter) + 1;  // first empty position
    lua_Integer position = end;
    switch (lua_gettop(state)) {
        case 2:
            break;
        case 3: {
            position = luaL_checkinteger(state, 2);
            luaL_argcheck(state, static_cast<lua_Unsigned>(position) - 1u < static_cast<lua_Unsigned>(end), 2,
                          "position out of bounds");
            for (lua_Integer i = end; i > position; --i) {
                lua_geti(state, 1, i - 1);
                lua_seti(state, 1, i);
                meter.touch(2);
            }
            break;
        }
        default:
            return luaL_error(state, "wrong number of arguments to 'insert'");
    }
    lua_seti(state, 1, position);
    return 0;
}

int bounded_table_remove(lua_State* state) {
    ElementMeter meter{state};
    check_table(state, 1, kRead | kWrite | kLength);
    const lua_Integer size = charged_length(state, 1, meter);
    lua_Integer position = luaL_optinteger(state, 2, size);
    if (position != size) {
        // A given position may be anything from 1 to one past the end.
        luaL_argcheck(state, static_cast<lua_Unsigned>(position) - 1u <= static_cast<lua_Unsigned>(size), 2,
                      "position out of bounds");
    }
    lua_geti(state, 1, position);
    for (; position < size; ++position) {
        lua_geti(state, 1, position + 1);
        lua_seti(state, 1, position);
        meter.touch(2);
    }
    lua_pushnil(state);
    lua_seti(state, 1, position);
    return 1;
}

int bounded_table_concat(lua_State* state) {
    ElementMeter meter{state};
    check_table(state, 1, kRead | kLength);
    std::size_t separator_length = 0;
    const char* separator = luaL_optlstring(state, 2, "", &separator_length);
    const lua_Integer first = luaL_optinteger(state, 3, 1);
    const lua_Integer last = lua_isnoneornil(state, 4) ? charged_length(state, 1, meter) : luaL_checkinteger(state, 4);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (lua_Integer i = first; i <= last; ++i) {
        lua_geti(state, 1, i);
        if (!lua_isstring(state, -1)) {
            return luaL_error(state, "invalid value (at index %I) in table for 'concat'", static_cast<LUAI_UACINT>(i));
        }
        luaL_addvalue(&buffer);
        if (i != last) {
            luaL_addlstring(&buffer, separator, separator_length);
        }
        meter.touch();
        if (i == std::numeric_limits<lua_Integer>::max()) {
            break;
        }
    }
    luaL_pushresult(&buffer);
    return 1;
}

int bounded_table_unpack(lua_State* state) {
    ElementMeter meter{state};
    const lua_Integer first = luaL_optinteger(state, 2, 1);
    const lua_Integer last = lua_isnoneornil(state, 3) ? charged_length(state, 1, meter) : luaL_checkinteger(state, 3);
    if (first > last) {
        return 0;
    }
    const lua_Unsigned count = static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first);
    if (count >= kMaxResultValues || !lua_checkstack(state, static_cast<int>(count) + 1)) {
        return luaL_error(state, "too many results to unpack");
    }
    for (lua_Integer i = first;; ++i) {
        lua_geti(state, 1, i);
        meter.touch();
        if (i == last) {
            break;
        }
    }
    return static_cast<int>(count) + 1;
}

// table.move names its range itself and reads no length: the range is
// charged whole before the first element moves.
int bounded_table_move(lua_State* state) {
    const lua_Integer first = luaL_checkinteger(state, 2);
    const lua_Integer last = luaL_checkinteger(state, 3);
    if (last >= first) {
        const double elements = static_cast<double>(last) - static_cast<double>(first) + 1.0;
        const double instructions = elements / static_cast<double>(kTableElementsPerInstruction);
        charge_budget(state, charge_of(instructions));
    }
    return call_original(state);
}

// table.sort as a heap sort over the table itself. A heap sort never indexes
// outside 1..n whatever the comparator answers, so a comparator that lies
// gives some order instead of a walk off the range; and every comparison and
// move is charged as it happens.
constexpr lua_Integer kInsertionSortSize = 16;

struct Sorter {
    lua_State* state;
    bool custom;  // comparator at index 2
    ElementMeter meter;

    bool less(lua_Integer a, lua_Integer b) {
        meter.touch(3);
        if (custom) {
            lua_pushvalue(state, 2);
            lua_geti(state, 1, a);
            lua_geti(state, 1, b);
            lua_call(state, 2, 1);
            const bool result = lua_toboolean(state, -1) != 0;
            lua_pop(state, 1);
            return result;
        }
        lua_geti(state, 1, a);
        lua_geti(state, 1, b);
        const bool result = lua_compare(state, -2, -1, LUA_OPLT) != 0;
        lua_pop(state, 2);
        return result;
    }

    void swap(lua_Integer a, lua_Integer b) {
        meter.touch(4);
        lua_geti(state, 1, a);
        lua_geti(state, 1, b);
        lua_seti(state, 1, a);
        lua_seti(state, 1, b);
    }

    void sift_down(lua_Integer root, lua_Integer size) {
        for (;;) {
            lua_Integer child = 2 * root;
            if (child > size) {
                return;
            }
            if (child < size && less(child, child + 1)) {
                ++child;
            }
            if (!less(root, child)) {
                return;
            }
            swap(root, child);
            root = child;
        }
    }

    // Whether the value on top of the stack goes before element `b`; pops
    // nothing.
    bool top_less(lua_Integer b) {
        meter.touch(2);
        if (custom) {
            lua_pushvalue(state, 2);
            lua_pushvalue(state, -2);
            lua_geti(state, 1, b);
            lua_call(state, 2, 1);
        } else {
            lua_geti(state, 1, b);
            lua_pushboolean(state, lua_compare(state, -2, -1, LUA_OPLT));
            lua_remove(state, -2);
        }
        const bool result = lua_toboolean(state, -1) != 0;
        lua_pop(state, 1);
        return result;
    }

    // Short arrays, the common case, by insertion: as index-safe as the heap
    // (the inner walk stops at 1 whatever the comparator says) and with far
    // fewer reads and writes.
    void insertion_sort(lua_Integer size) {
        for (lua_Integer i = 2; i <= size; ++i) {
            lua_geti(state, 1, i);
            lua_Integer j = i;
            while (j > 1 && top_less(j - 1)) {
                lua_geti(state, 1, j - 1);
                lua_seti(state, 1, j);
                meter.touch(2);
                --j;
            }
            lua_seti(state, 1, j);
        }
    }

    void sort(lua_Integer size) {
        if (size <= kInsertionSortSize) {
            insertion_sort(size);
            return;
        }
        for (lua_Integer root = size / 2; root >= 1; --root) {
            sift_down(root, size);
        }
        for (lua_Integer end = size; end > 1; --end) {
            swap(1, end);
            sift_down(1, end - 1);
        }
    }
};

int bounded_table_sort(lua_State* state) {
    check_table(state, 1, kRead | kWrite | kLength);
    Sorter sorter{state, false, ElementMeter{state}};
    const lua_Integer size = charged_length(state, 1, sorter.meter);
    if (size > 1) {
        luaL_argcheck(state, size < INT_MAX, 1, "array too big");
        if (!lua_isnoneornil(state, 2)) {
            luaL_checktype(state, 2, LUA_TFUNCTION);
            sorter.custom = true;
        }
        lua_settop(state, 2);
        sorter.sort(size);
    }
    return 0;
}

}  // namespace

void install_bounded_table_functions(lua_State* state, int tables) {
    const struct {
        const char* name;
        lua_CFunction function;
    } functions[] = {{"concat", bounded_table_concat},
                     {"insert", bounded_table_insert},
                     {"remove", bounded_table_remove},
                     {"sort", bounded_table_sort},
                     {"unpack", bounded_table_unpack}};
    for (const auto& function : functions) {
        lua_pushcfunction(state, function.function);
        lua_setfield(state, tables, function.name);
    }
    wrap_library_field(state, tables, "move", bounded_table_move);
}

}  // namespace tovel
