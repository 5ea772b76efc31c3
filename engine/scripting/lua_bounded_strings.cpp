#include "engine/scripting/lua_bounded_library.hpp"

#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

using namespace script_limits;

std::size_t steps_to_instructions(double steps) { return charge_of(steps / kPatternStepsPerInstruction); }

int bounded_string_rep(lua_State* state) {
    std::size_t length = 0;
    luaL_checklstring(state, 1, &length);
    const lua_Integer count = luaL_checkinteger(state, 2);
    std::size_t separator_length = 0;
    luaL_optlstring(state, 3, "", &separator_length);
    if (count > 0) {
        const double total = static_cast<double>(count) * static_cast<double>(length) +
                             static_cast<double>(count - 1) * static_cast<double>(separator_length);
        // The repetition count is bounded on its own: rep of an empty string
        // still loops once per repetition.
        if (total > static_cast<double>(kMaxStringBytes) || count > static_cast<lua_Integer>(kMaxStringBytes)) {
            return luaL_error(state, "string.rep result is too large");
        }
        charge_budget(state, static_cast<std::size_t>(count) / kTableElementsPerInstruction +
                                 static_cast<std::size_t>(total) / kAllocationBytesPerInstruction);
    }
    return call_original(state);
}

// string.byte pushes one value per byte; the count is bounded like unpack's.
int bounded_string_byte(lua_State* state) {
    std::size_t length = 0;
    luaL_checklstring(state, 1, &length);
    const auto size = static_cast<lua_Integer>(length);
    auto position = [size](lua_Integer given) {
        if (given >= 0) {
            return given;
        }
        return given < -size ? 0 : size + given + 1;
    };
    const lua_Integer first = std::max<lua_Integer>(position(luaL_optinteger(state, 2, 1)), 1);
    const lua_Integer last = std::min(position(luaL_optinteger(state, 3, first)), size);
    if (first <= last && static_cast<lua_Unsigned>(last - first) >= kMaxResultValues) {
        return luaL_error(state, "string slice too long");
    }
    return call_original(state);
}

// An upper bound of the work of Lua's backtracking matcher: every quantified
// item can be retried at every subject position, for each start position,
// and every back reference (%1 to %9) compares a capture as long as the
// subject at each of those tries. Each try may walk the rest of the pattern,
// and testing one subject byte against a set walks the whole set, so a try
// costs as much as the longest set, or a quarter of the pattern for a long
// plain tail (the step rate leaves room for the rest). Over-counting only
// makes the bound larger.
double pattern_steps(std::size_t subject_length, std::string_view pattern, bool plain) {
    const double positions = static_cast<double>(subject_length) + 1.0;
    if (plain) {
        return positions * static_cast<double>(std::max<std::size_t>(pattern.size(), 1));
    }
    const bool anchored = !pattern.empty() && pattern.front() == '^';
    int quantifiers = 0;
    std::size_t longest_set = 0;
    for (std::size_t i = anchored ? 1 : 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%') {
            const char escaped = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
            if (escaped == 'b' || (escaped >= '1' && escaped <= '9')) {
                ++quantifiers;
            }
            ++i;
        } else if (c == '[') {
            // A set runs to the first ']' that is not its first member and
            // not escaped.
            const std::size_t start = i;
            ++i;
            if (i < pattern.size() && pattern[i] == '^') {
                ++i;
            }
            if (i < pattern.size() && pattern[i] == ']') {
                ++i;
            }
            while (i < pattern.size() && pattern[i] != ']') {
                i += pattern[i] == '%' ? 2 : 1;
            }
            longest_set = std::max(longest_set, std::min(i, pattern.size()) - start + 1);
        } else if (c == '*' || c == '+' || c == '-' || c == '?') {
            ++quantifiers;
        }
    }
    const double starts = anchored ? 1.0 : positions;
    if (quantifiers == 0) {
        return starts * static_cast<double>(std::max<std::size_t>(pattern.size(), 1));
    }
    const double try_cost =
        static_cast<double>(std::max<std::size_t>({longest_set, pattern.size() / 4, std::size_t{1}}));
    return starts * std::pow(positions, std::min(quantifiers, 64)) * try_cost;
}

void charge_pattern(lua_State* state, bool may_be_plain) {
    std::size_t subject_length = 0;
    luaL_checklstring(state, 1, &subject_length);
    std::size_t pattern_length = 0;
    const char* pattern = luaL_checklstring(state, 2, &pattern_length);
    if (subject_length > kMaxPatternSubjectBytes) {
        luaL_error(state, "string pattern subject is too long");
    }
    const bool plain = may_be_plain && lua_toboolean(state, 4);
    charge_budget(state, steps_to_instructions(pattern_steps(subject_length, {pattern, pattern_length}, plain)));
}

int bounded_string_find(lua_State* state) {
    charge_pattern(state, true);
    return call_original(state);
}

int bounded_string_match(lua_State* state) {
    charge_pattern(state, false);
    return call_original(state);
}

int bounded_string_gsub(lua_State* state) {
    charge_pattern(state, false);
    return call_original(state);
}

// The library's gmatch iterator scans from where its last match ended, and
// after the last match it scans the rest of the subject again on every
// further call. The wrapper stops calling it once it has answered nothing,
// so all its calls together scan the subject about twice, which the charge
// at gmatch covers.
int finished_gmatch_iterator(lua_State* state) {
    if (lua_toboolean(state, lua_upvalueindex(2))) {
        return 0;
    }
    lua_settop(state, 0);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_call(state, 0, LUA_MULTRET);
    if (lua_gettop(state) == 0 || lua_isnil(state, 1)) {
        lua_pushboolean(state, 1);
        lua_replace(state, lua_upvalueindex(2));
    }
    return lua_gettop(state);
}

int bounded_string_gmatch(lua_State* state) {
    charge_pattern(state, false);
    charge_pattern(state, false);
    call_original(state);
    lua_settop(state, lua_gettop(state) > 0 ? 1 : 0);
    lua_pushboolean(state, 0);
    lua_pushcclosure(state, finished_gmatch_iterator, 2);
    return 1;
}

}  // namespace

void install_bounded_string_functions(lua_State* state, int strings) {
    wrap_library_field(state, strings, "rep", bounded_string_rep);
    wrap_library_field(state, strings, "byte", bounded_string_byte);
    wrap_library_field(state, strings, "find", bounded_string_find);
    wrap_library_field(state, strings, "match", bounded_string_match);
    wrap_library_field(state, strings, "gmatch", bounded_string_gmatch);
    wrap_library_field(state, strings, "gsub", bounded_string_gsub);
}

}  // namespace tovel
