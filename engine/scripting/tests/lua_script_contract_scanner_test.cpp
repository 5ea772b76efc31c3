// The contract checks are a hand scanner; this compares it, on many small
// generated sources, with the same checks written as regular-expression
// searches (fine at this size, far too slow and deep for real scripts).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/scripting/lua_script_contract.hpp"
#include "engine/scripting/world_api.hpp"

namespace tovel {
namespace {

using namespace std;

// Collects findings in the order they are reported and drops exact repeats. src must be set before
// the first report, because line numbers are counted from it. Offsets taken from the blanked text
// also work, since code_view keeps every byte position and newline.
struct Findings {
    vector<string> list;
    set<string> seen;
    string src;
    void report(size_t off, const string& m) {
        size_t line = 1;
        for (size_t i = 0; i < min(off, src.size()); ++i)
            if (src[i] == '\n')
                ++line;
        // The line number is part of the key, so the same message is kept once per line rather
        // than once per source.
        string e = "line " + to_string(line) + ": " + m;
        if (seen.insert(e).second)
            list.push_back(e);
    }
};
// Returns a copy in which strings, comments and long brackets are overwritten with spaces, so
// searches on it see only code. The copy keeps its length and newlines, which lets an offset found
// here be reported against the raw source.
string code_view(const string& s) {
    string v = s;
    size_t n = s.size(), i = 0;
    auto blank = [&](size_t a, size_t b) {
        for (size_t k = a; k < b && k < n; ++k)
            if (v[k] != '\n')
                v[k] = ' ';
    };
    while (i < n) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            // A backslash skips the byte after it, so an escaped quote does not close the string:
            // for 'a\'b' j goes 1, 2, 4, 5 and the span ends at 6. Without a closing quote the
            // scan runs on over newlines to the end of the text, and min() bounds e even when a
            // final backslash takes j past n.
            size_t j = i + 1;
            while (j < n && s[j] != c)
                j += s[j] == '\\' ? 2 : 1;
            size_t e = min(j + 1, n);
            blank(i, e);
            i = e;
        } else if (s.compare(i, 2, "--") == 0) {
            size_t e;
            // The block form has to be tried before the line form, or only the first line of a
            // block comment would be blanked. An unclosed block runs to the end of the text.
            if (s.compare(i + 2, 2, "[[") == 0) {
                size_t c2 = s.find("]]", i + 4);
                e = c2 == string::npos ? n : c2 + 2;
            } else {
                size_t le = s.find('\n', i);
                e = le == string::npos ? n : le;
            }
            blank(i, e);
            i = e;
        } else if (s.compare(i, 2, "[[") == 0) {
            size_t c2 = s.find("]]", i + 2);
            size_t e = c2 == string::npos ? n : c2 + 2;
            blank(i, e);
            i = e;
        } else
            ++i;
    }
    return v;
}
// The cast matters: isalnum is undefined for a negative char, which a byte of 128 or more can be
// where char is signed.
bool word_byte(char c) {
    return isalnum((unsigned char)c) || c == '_';
}
// Skips whitespace, newlines included, then takes the run of word bytes; the result is empty when
// none follows. A leading digit is accepted, unlike in the ID pattern, so "world:1" yields "1".
string ident_after(const string& t, size_t p) {
    while (p < t.size() && isspace((unsigned char)t[p]))
        ++p;
    size_t s = p;
    while (p < t.size() && word_byte(t[p]))
        ++p;
    return t.substr(s, p - s);
}
const char* ID = "[A-Za-z_][A-Za-z0-9_]*";
// A is the text shown before the field, dot included, and is used only in the unknown-field
// message: "i." with "fire" prints i.fire. An empty field, as after a dot with no name, is not a
// finding.
void check_input(Findings& f, size_t at, const string& A, const string& Fd) {
    static const set<string> k{"move_x",
                               "move_y",
                               "look_x",
                               "look_y",
                               "primary_down",
                               "primary_pressed",
                               "primary_released",
                               "secondary_down",
                               "secondary_pressed",
                               "secondary_released",
                               "jump_pressed"};
    if (Fd.empty() || k.count(Fd))
        return;
    if (Fd == "jump" || Fd == "jumpPressed")
        f.report(at,
                 "Lua input uses input.jump_pressed (snake_case), or call world:jump_pressed(). The playtest field is "
                 "jump and runtime inspection reports jumpPressed.");
    else if (Fd == "x" || Fd == "y")
        f.report(at, "Lua input uses input.move_" + Fd +
                         ", or use world:input_axis(); playtest x/y fields are not Lua table field names.");
    else
        f.report(at, "unknown world:input() field " + A + Fd +
                         ". Request vorn_inspect.luaTopics=[\"input\"] for the exact snake_case fields.");
}
// Same contract as check_input: A ends in a dot, and an empty or known field reports nothing.
// Components such as .x after position are left to the separate array searches in oracle_findings.
void check_transform(Findings& f, size_t at, const string& A, const string& Fd) {
    if (Fd.empty() || Fd == "position" || Fd == "rotation_quaternion" || Fd == "scale")
        return;
    if (Fd == "translation")
        f.report(at, A + "position is the transform position field; get_transform does not return translation. Request "
                         "vorn_inspect.luaTopics=[\"transform\"] for the exact table shape.");
    else
        f.report(at, "unknown transform field " + A + Fd +
                         ". get_transform returns position, rotation_quaternion, and scale.");
}
template <class V>
void each_match(const string& t, const regex& r, V v) {
    // The iterator refers to both the text and the regex without copying them, so both must
    // outlive the loop. Matches do not overlap: each search resumes where the last match ended.
    for (sregex_iterator it(t.begin(), t.end(), r), e; it != e; ++it)
        v(*it);
}
template <class V>
void each_match(const string& t, regex&& r, V v) {
    // The named local is an lvalue, so the call below picks the const overload instead of calling
    // this one again.
    regex k = std::move(r);
    each_match(t, k, v);
}
// Literal search that skips a hit in the middle of a longer name. In "myworld:foo() world:bar()"
// the hit at 2 follows a y and is skipped, while the one at 14 is passed on.
void each_occurrence(const string& t, const string& p, auto v) {
    for (size_t a = t.find(p); a != string::npos; a = t.find(p, a + 1)) {
        if (a > 0 && word_byte(t[a - 1]))
            continue;
        v(a);
    }
}
// Runs the checks one after another, so findings are grouped by check and not sorted by line. The
// test compares whole vectors, so moving a block here changes the expected order. Searches that
// need quoted names read src, because code_view blanks strings; the rest read code.
vector<string> oracle_findings(const string& src) {
    Findings f;
    f.src = src;
    string code = code_view(src);
    string id = ID;
    set<string> writes;
    // Gathers names from every writes list into one set, whichever schema holds the list. Reading
    // src means a list inside a comment counts too. The list ends at the first closing brace and
    // may span lines.
    each_match(src, regex("\\bwrites\\s*=\\s*\\{([^}]*)\\}"), [&](const smatch& m) {
        // The inner matches point into this string, so it has to be a named copy that lives
        // through the nested search.
        string g = m[1];
        each_match(g, regex("[\"'](" + id + ")[\"']"), [&](const smatch& q) {
            writes.insert(q[1]);
        });
    });
    {
        smatch m;
        if (regex_search(src, m, regex("\\brequire\\s*\\(\\s*[\"']tovel[\"']\\s*\\)")))
            f.report(m.position(0),
                     "tovel is a prebound Vorn runtime global; do not call require(\"tovel\"). Start the module with "
                     "return tovel.behavior(...) or return tovel.system(...).");
    }
    // Reported at most once, on the line of the first "writes" text in the source, which may come
    // before the list that names Transform.
    if (writes.count("Transform"))
        f.report(
            src.find("writes"),
            "Transform is authored OpenUSD data and is not script-writable. Declare \"RuntimeTransform\" in "
            "schema.writes for world:set_transform(), translate(), rotate(), scale_by(), or native transform jobs.");
    // The lazy gap pairs a behavior call with the nearest later function that has exactly four
    // parameters; callbacks with another count are passed over. The next search starts after that
    // parameter list, so behavior calls inside the gap get no match of their own.
    each_match(code,
               regex("\\btovel\\s*\\.\\s*behavior\\s*\\([\\s\\S]*?\\bfunction\\s*\\(\\s*(" + id + ")\\s*,\\s*(" + id +
                     ")\\s*,\\s*(" + id + ")\\s*,\\s*(" + id + ")\\s*\\)"),
               [&](const smatch& m) {
                   string P = m[4];
                   // P can go into the pattern unescaped because an identifier holds no regex
                   // metacharacters.
                   regex pr("\\b" + P + "\\s*(?:\\.\\s*" + id + "|\\[[^\\]\\n]*\\])\\s*=");
                   // Searches all of the code, not just the callback body, and stops at the first
                   // assignment, so each matched callback yields one finding at most. The early
                   // stop is why each_match is not used.
                   for (sregex_iterator it(code.begin(), code.end(), pr), e; it != e; ++it) {
                       size_t end = it->position(0) + it->length(0);
                       // The match ends just after the first equals sign, so another one there
                       // means a comparison: script.speed == 2 is skipped and the search goes on.
                       if (end < code.size() && code[end] == '=')
                           continue;
                       f.report(it->position(0),
                                "the tovel.behavior script argument exposes read-only authored Script properties and "
                                "is rebuilt for every callback. Use world:state_get/state_set for shared persistent "
                                "state or world:entity_state_get/entity_state_set for per-entity persistent state.");
                       break;
                   }
               });
    // Methods that need a component declared in writes. A method absent from this table, such as
    // set_transform, is not checked for a declaration.
    static const vector<pair<string, string>> tbl{
        {"ui_set_text", "UiText"},     {"ui_set_visible", "UiLayout"},     {"ui_set_enabled", "UiInteraction"},
        {"ui_focus", "UiInteraction"}, {"tween_uv", "RuntimeUvAnimation"}, {"stop_uv_animation", "RuntimeUvAnimation"}};
    each_occurrence(code, "world:", [&](size_t a) {
        // The prefix is 6 bytes long, so a + 6 is the first byte after the colon; ident_after then
        // allows spaces, as in "world:  teleport".
        string M = ident_after(code, a + 6);
        if (M.empty())
            return;
        if (!is_world_method(M))
            f.report(a, "unknown World method world:" + M +
                            "(). Request the relevant vorn_inspect.luaTopics and use a documented World method before "
                            "writing.");
        for (auto& [mm, c] : tbl)
            if (mm == M && !writes.count(c))
                f.report(a, "world:" + M + "() requires \"" + c +
                                "\" in schema.writes. Add the component before writing the script.");
    });
    each_occurrence(code, "world.", [&](size_t a) {
        string M = ident_after(code, a + 6);
        if (!M.empty())
            f.report(a, "World methods use ':'; write world:" + M + "(...) instead of world." + M + "(...).");
    });
    // Distinct names in order of first assignment. A vector keeps that order, which decides the
    // order of the findings; a set would sort the names.
    vector<string> iv;
    each_match(code, regex("\\b(?:local\\s+)?(" + id + ")\\s*=\\s*world\\s*:\\s*input\\s*\\(\\s*\\)"),
               [&](const smatch& m) {
                   if (find(iv.begin(), iv.end(), m[1].str()) == iv.end())
                       iv.push_back(m[1]);
               });
    // Scope and position are ignored: a name once assigned from world:input() has its fields
    // checked throughout the code, even above the assignment. The dot must directly follow the
    // name here.
    for (auto& V : iv)
        each_occurrence(code, V + ".", [&](size_t a) {
            check_input(f, a, V + ".", ident_after(code, a + V.size() + 1));
        });
    each_match(code, regex("world\\s*:\\s*input\\s*\\(\\s*\\)\\s*\\.\\s*(" + id + ")"), [&](const smatch& m) {
        check_input(f, m.position(0), "world:input().", m[1]);
    });
    // The argument list is taken to end at the first closing parenthesis, which is enough to
    // recognise the assignment and record the name.
    vector<string> tv;
    each_match(code,
               regex("\\b(?:local\\s+)?(" + id + ")\\s*=\\s*world\\s*:\\s*get_(?:world_)?transform\\s*\\([^)]*\\)"),
               [&](const smatch& m) {
                   if (find(tv.begin(), tv.end(), m[1].str()) == tv.end())
                       tv.push_back(m[1]);
               });
    for (auto& V : tv) {
        // Two passes per variable. For t.position.x this one accepts position, and the next
        // reports .x; all field findings of a variable therefore precede its array findings.
        each_occurrence(code, V + ".", [&](size_t a) {
            check_transform(f, a, V + ".", ident_after(code, a + V.size() + 1));
        });
        each_match(code, regex("\\b" + V + "\\s*\\.\\s*(position|rotation_quaternion|scale)\\s*\\.\\s*(" + id + ")"),
                   [&](const smatch& m) {
                       string g = m[1];
                       f.report(m.position(0), V + "." + g + " is a 1-based numeric Lua array; use [1], [2], [3]" +
                                                   (g == "rotation_quaternion" ? ", [4]" : "") + " instead of ." +
                                                   m[2].str() + ".");
                   });
    }
    each_match(code, regex("world\\s*:\\s*get_(?:world_)?transform\\s*\\([^)]*\\)\\s*\\.\\s*(" + id + ")"),
               [&](const smatch& m) {
                   check_transform(f, m.position(0), "world:get_transform(...).", m[1]);
               });
    // A separate search after the one above, so every unknown inline field is listed before any
    // inline component access, even when the component comes first on the line.
    each_match(code,
               regex("world\\s*:\\s*get_(?:world_)?transform\\s*\\([^)]*\\)\\s*\\.\\s*(position|rotation_quaternion|"
                     "scale)\\s*\\.\\s*(" +
                     id + ")"),
               [&](const smatch& m) {
                   f.report(m.position(0), "get_transform()." + m[1].str() +
                                               " is a 1-based numeric Lua array; use numeric indexes instead of ." +
                                               m[2].str() + ".");
               });
    each_match(
        code,
        regex("\\b(?:local\\s+)?(" + id + ")\\s*=\\s*world\\s*:\\s*get_(?:linear|angular)_velocity\\s*\\([^)]*\\)"),
        [&](const smatch& m) {
            string V = m[1];
            // Runs once per assignment, so a variable assigned twice is searched twice; Findings
            // drops the repeats.
            each_match(code, regex("\\b" + V + "\\s*\\.\\s*(" + id + ")"), [&](const smatch& q) {
                f.report(q.position(0),
                         V + " is a 1-based numeric Lua array; use [1], [2], [3] instead of ." + q[1].str() + ".");
            });
        });
    return f.list;
}
TEST(ScriptContractScanner, AgreesWithRegularExpressionSearches) {
    // Lone quotes, brackets, comment openers and a backslash are included so that strings and
    // comments often stay unclosed or swallow later pieces. Names such as "t" and "jumpPressed"
    // can join with neighbours into longer identifiers.
    const vector<string> pieces{"world",
                                ":",
                                ".",
                                "input",
                                "(",
                                ")",
                                "get_transform",
                                "get_world_transform",
                                "get_linear_velocity",
                                "get_angular_velocity",
                                " ",
                                "\n",
                                "=",
                                "==",
                                "local ",
                                "t",
                                "i",
                                "v",
                                "s",
                                "x",
                                "y",
                                "jump",
                                "jumpPressed",
                                "translation",
                                "position",
                                "scale",
                                "rotation_quaternion",
                                "[",
                                "]",
                                "'",
                                "\"",
                                "--",
                                "[[",
                                "]]",
                                "tovel",
                                "behavior",
                                "function",
                                "(a, b, c, s)",
                                ",",
                                "writes",
                                "{",
                                "}",
                                "'Transform'",
                                "'UiText'",
                                "ui_set_text",
                                "tween_uv",
                                "foo",
                                "require",
                                "'tovel'",
                                "\\",
                                "_",
                                "1",
                                "e"};
    // The fixed seed gives the same sources on every run, so a disagreement can be reproduced.
    mt19937 random(3);
    for (int round = 0; round < 120; ++round) {
        string source;
        // From 0 to 39 pieces, so an empty source can occur.
        const int count = static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k) {
            // About one step in eight adds a raw byte from 0 to 127, control characters and NUL
            // included.
            if (random() % 8 == 0) {
                source += static_cast<char>(random() % 128);
            } else {
                source += pieces[random() % pieces.size()];
            }
        }
        // Text, line numbers, order and absence of repeats must all agree. The first difference
        // ends the test and prints its source.
        ASSERT_EQ(validate_lua_script_contract(source), oracle_findings(source)) << source;
    }
}

}  // namespace
}  // namespace tovel
