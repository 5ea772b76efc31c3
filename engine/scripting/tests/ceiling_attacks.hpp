#pragma once

// Attacks whose work happens inside library functions or inside one VM
// instruction, each as a module chunk and an update body that repeats the
// attack until something stops it: a length that changes between reads, a
// pattern set walked at every byte, a callable table that calls itself, long
// metamethod chains. The sandbox tests check that each ends within the CPU
// ceiling; the ceiling benchmark reports how close to it each one ends.

#include "engine/scripting/lua_sandbox.hpp"

#include <vector>

namespace tovel::test {

struct CeilingAttack {
    const char* label;
    const char* setup;  // chunk code run once when the module loads
    const char* body;   // the attacking update
    const char* message;
};

inline const std::vector<CeilingAttack>& ceiling_attacks() {
    const char* const kBudget = kBudgetExceededMessage;
    static const std::vector<CeilingAttack> attacks{
        // The first read of the length says 2, every later one says 2^31 - 2;
        // the comparator says every pair is in order both ways.
        CeilingAttack{"sort_with_lying_length_and_comparator",
                      "local reads = 0\n"
                      "local t = setmetatable({}, { __index = rawlen, __len = function()\n"
                      "  reads = reads + 1 if reads % 2 == 1 then return 2 end return 2^31 - 2 end })",
                      "while true do table.sort(t, rawequal) end", kBudget},
        CeilingAttack{"sort_with_lying_length",
                      "local reads = 0\n"
                      "local t = setmetatable({}, { __index = rawlen, __len = function()\n"
                      "  reads = reads + 1 if reads % 2 == 1 then return 2 end return 2^31 - 2 end })",
                      "while true do table.sort(t) end", kBudget},
        CeilingAttack{"insert_with_lying_length",
                      "local reads = 0\n"
                      "local t = setmetatable({}, { __index = rawlen, __newindex = rawequal, __len = function()\n"
                      "  reads = reads + 1 if reads % 2 == 1 then return 1 end return 2^40 end })",
                      "while true do table.insert(t, 1, 'x') end", kBudget},
        CeilingAttack{"remove_with_lying_length",
                      "local reads = 0\n"
                      "local t = setmetatable({}, { __index = rawlen, __newindex = rawequal, __len = function()\n"
                      "  reads = reads + 1 if reads % 2 == 1 then return 1 end return 2^40 end })",
                      "while true do table.remove(t, 1) end", kBudget},
        CeilingAttack{"concat_and_unpack_with_lying_length",
                      "local reads = 0\n"
                      "local t = setmetatable({}, { __index = function() return 'x' end, __len = function()\n"
                      "  reads = reads + 1 if reads % 2 == 1 then return 1 end return 2^40 end })",
                      "while true do table.concat(t) pcall(table.unpack, t) end", kBudget},
        // Every byte of the subject is tested against the whole set.
        CeilingAttack{"pattern_with_long_set",
                      "local subject = string.rep('a', 60000)\n"
                      "local pattern = '^[' .. string.rep('b', 200000) .. 'a]*$'",
                      "while true do subject:find(pattern) end", kBudget},
        CeilingAttack{"pattern_with_long_plain_tail",
                      "local subject = string.rep('a', 60000)\n"
                      "local pattern = '^a-' .. string.rep('a', 59000) .. 'b'",
                      "while true do subject:find(pattern) end", kBudget},
        // After its last match the library's iterator rescans the rest of
        // the subject on every call.
        CeilingAttack{"exhausted_gmatch_iterator_called_again", "local subject = string.rep('a', 60000)",
                      "local next_match = subject:gmatch('a-b')\n"
                      "while true do next_match() end",
                      kBudget},
        CeilingAttack{"call_through_a_table_that_calls_itself",
                      "local t = setmetatable({}, {}) getmetatable(t).__call = t", "while true do pcall(t) end",
                      kBudget},
        CeilingAttack{"call_through_two_tables_calling_each_other",
                      "local a, b = {}, {} setmetatable(a, { __call = b }) setmetatable(b, { __call = a })",
                      "while true do pcall(a, 1, 2, 3) end", kBudget},
        // Lua follows up to 2,000 __index tables inside one instruction.
        CeilingAttack{"long_index_chain",
                      "local t = {} local link = t\n"
                      "for i = 1, 1990 do local n = {} setmetatable(link, { __index = n }) link = n end",
                      "while true do local _ = t.missing end", kBudget},
        CeilingAttack{"long_newindex_chain",
                      "local t = {} local link = t\n"
                      "for i = 1, 1990 do local n = {} setmetatable(link, { __newindex = n }) link = n end\n"
                      "setmetatable(link, { __newindex = function() end })",
                      "while true do t.missing = 1 end", kBudget},
        CeilingAttack{"recursion_without_end", "local function dive(n) return 1 + dive(n + 1) end",
                      "while true do pcall(dive, 1) end", kBudget}};
    return attacks;
}

}  // namespace tovel::test
