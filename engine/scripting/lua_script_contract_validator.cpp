// The static script checks, written as a hand scanner.
//
// Every check is a left-to-right search with the usual leftmost,
// non-overlapping match order, so the findings come out in the same order a
// regular-expression search would give them. Nothing here recurses per byte
// and nothing rescans the text per match: the variables of the per-variable
// checks are answered from one pass over the identifiers of the code view,
// the lazy gap between "tovel.behavior(" and its callback is answered from a
// list of four-parameter functions made in one pass, and the "up to the next
// closing byte" spans are answered by binary search in position lists.

#include "engine/scripting/lua_script_contract.hpp"

#include "engine/scripting/world_api.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tovel {
namespace {

// Scans a script's text for known mistakes and returns them as numbered messages, without running
// the script. Two texts of equal length are searched: the raw source, where quoted names can be
// read, and a code view with strings and comments blanked, so an offset in either gives the same
// line. Validator first collects the variables that hold a script argument, input, transform or
// velocity, then indexes where those names occur, and then runs the checks over the indexed places
// and over direct "world" accesses. Findings turns offsets into lines and drops repeats. Names are
// kept as views into the two texts, which must stay unchanged until the run ends.
constexpr std::size_t npos = std::string_view::npos;

// Plain ASCII ranges keep the result independent of the C locale, and a negative char, as in UTF-8
// text, is simply not a word byte. Passing such a char to the standard isalnum would be undefined.
bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct UiWrite {
    std::string_view method;
    std::string_view component;
};
// The pairs agree with the UI and UV rows of schemaRequirements in the contract document. A method
// appears once, so one call yields at most one missing-component finding. The array size is
// written out: a new row needs a larger number, and a number that is too large would add rows with
// empty names.
constexpr std::array<UiWrite, 6> kDeclaredWriteMethods{{
    {"ui_set_text", "UiText"},
    {"ui_set_visible", "UiLayout"},
    {"ui_set_enabled", "UiInteraction"},
    {"ui_focus", "UiInteraction"},
    {"tween_uv", "RuntimeUvAnimation"},
    {"stop_uv_animation", "RuntimeUvAnimation"},
}};

// The same eleven names that the contract document lists under luaTable. A name missing here makes
// the validator report a correct script as using an unknown field.
constexpr std::array<std::string_view, 11> kInputFields{
    "move_x",         "move_y",           "look_x",         "look_y",
    "primary_down",   "primary_pressed",  "primary_released", "secondary_down",
    "secondary_pressed", "secondary_released", "jump_pressed",
};

bool is_input_field(std::string_view name) {
    return std::find(kInputFields.begin(), kInputFields.end(), name) != kInputFields.end();
}

// Bounds-checked lookups over one text, which it views but does not own. Positions are byte
// offsets, and npos means "no match", so a matcher tests for it before adding to a position.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Past the end this gives a null character, which is no word byte, no space and none of the
    // punctuation the checks compare with. That lets callers look one byte ahead, as in at(equals
    // + 1), without testing the size.
    [[nodiscard]] char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    [[nodiscard]] std::size_t size() const { return text_.size(); }
    [[nodiscard]] std::string_view text() const { return text_; }

    [[nodiscard]] std::size_t skip_space(std::size_t i) const {
        while (i < text_.size() && is_space(text_[i])) {
            ++i;
        }
        return i;
    }
    // Returns a position that is again one past the last kept byte, so the byte to inspect is at i
    // - 1 and a result of 0 means that nothing but spaces came before.
    [[nodiscard]] std::size_t skip_space_back(std::size_t i) const {  // i: one past
        while (i > 0 && is_space(text_[i - 1])) {
            --i;
        }
        return i;
    }
    [[nodiscard]] std::size_t word_end(std::size_t i) const {
        while (i < text_.size() && is_word(text_[i])) {
            ++i;
        }
        return i;
    }
    // An identifier ([A-Za-z_][A-Za-z0-9_]*) at i; its end, or npos.
    [[nodiscard]] std::size_t identifier_end(std::size_t i) const {
        // A leading digit is refused here because word_end alone would accept it: "2x" is a run of
        // word bytes but not an identifier.
        if (i >= text_.size() || !is_word(text_[i]) || is_digit(text_[i])) {
            return npos;
        }
        return word_end(i);
    }
    // Keeps a search for "world" from matching inside "myworld". It looks only to the left; what
    // follows the word is checked by the matcher that comes next.
    [[nodiscard]] bool boundary_before(std::size_t i) const { return i == 0 || !is_word(text_[i - 1]); }
    [[nodiscard]] bool starts(std::size_t i, std::string_view literal) const {
        // The clamp matters because substr throws for a start beyond the size. A start at or past
        // the end, npos included, becomes an empty text that matches no non-empty literal.
        return text_.substr(std::min(i, text_.size())).starts_with(literal);
    }
    // `literal` at i followed by optional spaces; the position after, or npos.
    [[nodiscard]] std::size_t expect(std::size_t i, std::string_view literal) const {
        // Calls are chained, each starting where the last one stopped. Because trailing spaces are
        // already skipped, "tovel . behavior (" and "tovel.behavior(" take the same path.
        return starts(i, literal) ? skip_space(i + literal.size()) : npos;
    }

private:
    std::string_view text_;
};

// Sorted positions of the bytes of one class, for "the next such byte at or
// after i" in logarithmic time.
class Stops {
public:
    // The left-to-right pass leaves the positions sorted, which the binary search in next() relies
    // on. The text itself is not kept.
    Stops(std::string_view text, std::string_view bytes) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (bytes.find(text[i]) != npos) {
                positions_.push_back(i);
            }
        }
    }
    // A stop exactly at i counts. With stops at 4 and 9, next(4) gives 4, next(5) gives 9 and
    // next(10) gives npos.
    [[nodiscard]] std::size_t next(std::size_t i) const {
        const auto found = std::lower_bound(positions_.begin(), positions_.end(), i);
        return found == positions_.end() ? npos : *found;
    }

private:
    std::vector<std::size_t> positions_;
};

// Copies the source with strings and comments overwritten by spaces, so words inside them cannot
// match a check. Length and line feeds are kept, which makes an offset in the view valid in the
// source and keeps line numbers right. Quotes are blanked as well, so anything that needs a quoted
// name has to read the raw source.
std::string make_code_view(std::string_view source) {
    std::string view(source);
    const std::size_t n = source.size();
    const auto blank = [&](std::size_t from, std::size_t to) {
        // The second bound lets a caller pass an end beyond the text.
        for (std::size_t k = from; k < to && k < n; ++k) {
            if (view[k] != '\n') {
                view[k] = ' ';
            }
        }
    };
    std::size_t i = 0;
    while (i < n) {
        const char c = source[i];
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < n && source[j] != c) {
                // A backslash takes the next byte with it, so an escaped quote does not end the
                // string. The step of two can carry j past the end when the text stops at a
                // backslash.
                j += source[j] == '\\' ? 2 : 1;
            }
            // Includes the closing quote, and is cut to the text size for a string that never
            // closes. The rest of the text is then blanked.
            const std::size_t end = std::min(j + 1, n);
            blank(i, end);
            i = end;
        } else if (source.substr(i).starts_with("--")) {
            // Comments are tested before bare long brackets, and the two dashes are part of the
            // match, so a block comment is blanked together with its dashes. An unclosed block
            // comment runs to the end of the text.
            std::size_t end = 0;
            if (source.substr(i + 2).starts_with("[[")) {
                const std::size_t close = source.find("]]", i + 4);
                end = close == npos ? n : close + 2;
            } else {
                const std::size_t line_end = source.find('\n', i);
                // Stops at the line feed rather than after it; the next round steps over it as
                // ordinary code.
                end = line_end == npos ? n : line_end;
            }
            blank(i, end);
            i = end;
        } else if (source.substr(i).starts_with("[[")) {
            const std::size_t close = source.find("]]", i + 2);
            const std::size_t end = close == npos ? n : close + 2;
            blank(i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return view;
}

// Collects the messages in the order they are reported. Line feeds are recorded once, so a report
// costs a binary search instead of a count from the top.
class Findings {
public:
    explicit Findings(std::string_view source) {
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '\n') {
                line_feeds_.push_back(i);
            }
        }
    }

    void report(std::size_t offset, const std::string& message) {
        const std::size_t line =
            1 + static_cast<std::size_t>(std::lower_bound(line_feeds_.begin(), line_feeds_.end(), offset) -
                                         line_feeds_.begin());
        std::string entry = "line " + std::to_string(line) + ": " + message;
        // The line number is part of the compared text. The same mistake twice on one line is
        // listed once, while on two lines it is listed twice. Several checks count on this and may
        // report a place again.
        if (seen_.insert(entry).second) {
            list_.push_back(std::move(entry));
        }
    }

    // Moves the list out, so it is called once, after the last report.
    std::vector<std::string> take() { return std::move(list_); }

private:
    std::vector<std::size_t> line_feeds_;
    std::unordered_set<std::string> seen_;
    std::vector<std::string> list_;
};

// Names quoted inside every "writes = { ... }" list of the source.
std::unordered_set<std::string> declared_writes(const Scanner& source) {
    // Owned strings rather than views, so lookups with a component name need a std::string too.
    std::unordered_set<std::string> writes;
    const Stops closes(source.text(), "}");
    std::size_t from = 0;
    for (std::size_t at = source.text().find("writes", from); at != npos; at = source.text().find("writes", from)) {
        // Default restart for the paths that give up on this occurrence. After a complete list the
        // restart is moved behind its closing brace instead.
        from = at + 1;
        if (!source.boundary_before(at)) {
            continue;
        }
        std::size_t i = source.expect(at, "writes");
        // Matching "=" right after the word also rules out longer names: in "writes_more = {" the
        // next byte is an underscore, so the chain stops.
        if (i == npos || (i = source.expect(i, "=")) == npos || !source.starts(i, "{")) {
            continue;
        }
        const std::size_t open = i + 1;
        const std::size_t close = closes.next(open);
        if (close == npos) {
            break;  // no later list can close either
        }
        for (std::size_t q = open; q < close; ++q) {
            const char c = source.at(q);
            if (c != '"' && c != '\'') {
                continue;
            }
            const std::size_t end = source.identifier_end(q + 1);
            // The name must be a whole identifier with a quote directly behind it and must end
            // before the brace. An empty string or one containing a space is passed over.
            if (end != npos && end < close && (source.at(end) == '"' || source.at(end) == '\'')) {
                writes.emplace(source.text().substr(q + 1, end - q - 1));
                // Moves to the closing quote, and the loop's increment then steps past it. In
                // {"UiText", "RigidBody"} the quote after UiText would otherwise be taken for the
                // start of another name.
                q = end;
            }
        }
        from = close + 1;
    }
    return writes;
}

// require ( "tovel" ) with optional spaces; the first match, if any.
std::optional<std::size_t> first_require(const Scanner& source) {
    // Works on the raw source, since the code view has the quoted module name blanked.
    for (std::size_t at = source.text().find("require"); at != npos; at = source.text().find("require", at + 1)) {
        if (!source.boundary_before(at)) {
            continue;
        }
        std::size_t i = source.expect(at, "require");
        if (i == npos || (i = source.expect(i, "(")) == npos) {
            continue;
        }
        const char open = source.at(i);
        if ((open != '"' && open != '\'') || !source.starts(i + 1, "tovel")) {
            continue;
        }
        // The opening quote is at i and the five letters of tovel fill i + 1 to i + 5, so the
        // closing quote has to be at i + 6. Testing that byte also refuses longer names such as
        // "tovel.util".
        const char close = source.at(i + 6);
        if ((close != '"' && close != '\'') || source.at(source.skip_space(i + 7)) != ')') {
            continue;
        }
        return at;
    }
    return std::nullopt;
}

// A callback with exactly four parameters: "function ( a , b , c , d )".
struct FourParameterFunction {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view last;
};

// The list comes out ordered by start, which lets collect_definitions walk it once alongside the
// behavior calls. The parenthesis must follow "function" directly, so named functions are not
// collected.
std::vector<FourParameterFunction> four_parameter_functions(const Scanner& code) {
    std::vector<FourParameterFunction> found;
    for (std::size_t at = code.text().find("function"); at != npos; at = code.text().find("function", at + 1)) {
        if (!code.boundary_before(at)) {
            continue;
        }
        std::size_t i = code.expect(at, "function");
        if (i == npos || (i = code.expect(i, "(")) == npos) {
            continue;
        }
        std::string_view last;
        bool ok = true;
        for (int parameter = 0; parameter < 4 && ok; ++parameter) {
            const std::size_t end = code.identifier_end(i);
            if (end == npos) {
                ok = false;
                break;
            }
            last = code.text().substr(i, end - i);
            i = code.skip_space(end);
            // The first three names need a comma after them and the fourth the closing
            // parenthesis. With three parameters the third name meets ")" where a comma is due,
            // and with five the fourth meets a comma where ")" is due, so both are rejected. For
            // (world, entity, dt, script) last ends up as "script".
            const char separator = parameter < 3 ? ',' : ')';
            if (code.at(i) != separator) {
                ok = false;
                break;
            }
            i = parameter < 3 ? code.skip_space(i + 1) : i + 1;
        }
        if (ok) {
            found.push_back({at, i, last});
        }
    }
    return found;
}

// "tovel . behavior (" at `at` (with \b before); the position after "(".
std::size_t behavior_call_end(const Scanner& code, std::size_t at) {
    if (!code.boundary_before(at)) {
        return npos;
    }
    std::size_t i = code.expect(at, "tovel");
    if (i == npos || (i = code.expect(i, ".")) == npos || (i = code.expect(i, "behavior")) == npos ||
        !code.starts(i, "(")) {
        return npos;
    }
    return i + 1;
}

// "world : <name> (" ... at `at`, where `names` are the method names that
// may follow; the position after "(" and the name matched, or npos.
std::size_t world_call(const Scanner& code, std::size_t at, std::initializer_list<std::string_view> names) {
    std::size_t i = code.expect(at, "world");
    if (i == npos || (i = code.expect(i, ":")) == npos) {
        return npos;
    }
    // The whole word is taken before it is compared, so "input" in names does not match a call of
    // input_axis.
    const std::size_t end = code.word_end(i);
    const std::string_view name = code.text().substr(i, end - i);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        return npos;
    }
    i = code.skip_space(end);
    // The returned position is directly after the parenthesis, before any spaces, so callers skip
    // those themselves.
    return code.starts(i, "(") ? i + 1 : npos;
}

// `ID \s* = \s*` ending right before `at` (with \b before the identifier and
// an optional "local\s+" that changes nothing); the identifier, or empty.
std::string_view assigned_name(const Scanner& code, std::size_t at) {
    std::size_t i = code.skip_space_back(at);
    if (i == 0 || code.at(i - 1) != '=') {
        return {};
    }
    i = code.skip_space_back(i - 1);
    std::size_t start = i;
    while (start > 0 && is_word(code.at(start - 1))) {
        --start;
    }
    // Comparisons end here: in "a == world:input()" the byte before the last "=" is another "=",
    // so no word is collected and the name is empty. The same holds for "~=" and "<=".
    if (start == i || is_digit(code.at(start))) {
        return {};
    }
    return code.text().substr(start, i - start);
}

// The values index Variable::roles and by_role_, so both need as many places as there are roles.
enum class Role : std::uint8_t { script_argument, input, transform, velocity };

// One entry per distinct name, not per assignment. A name may hold several roles, and is then
// checked under each of them. Scope is not modelled: the occurrences come from the whole code
// view.
struct Variable {
    std::string_view name{};
    bool roles[4] = {false, false, false, false};
    std::vector<std::size_t> occurrences{};  // starts of the identifier runs equal to the name
};

class Validator {
public:
    // code_ views code_text_, and members are initialised in the order they are declared, so
    // code_text_ has to stay declared above code_. The names and map keys view it too, so a copied
    // or moved Validator would still refer to the old object's text.
    explicit Validator(std::string_view source)
        : source_text_(source),
          code_text_(make_code_view(source)),
          source_(source_text_),
          code_(code_text_),
          findings_(source) {}

    // The order matters. Definitions must be complete before occurrences are indexed, since the
    // index looks only for names already known, and the variable checks read that index. The order
    // of the checks is also the order of the findings.
    std::vector<std::string> run() {
        const std::unordered_set<std::string> writes = declared_writes(source_);
        if (const std::optional<std::size_t> at = first_require(source_)) {
            findings_.report(*at,
                             "tovel is a prebound Vorn runtime global; do not call require(\"tovel\"). Start the "
                             "module with return tovel.behavior(...) or return tovel.system(...).");
        }
        // The set holds whole names, so declaring RuntimeTransform does not trigger this.
        if (writes.contains("Transform")) {
            // A non-empty set means the word was found in the same text, so find cannot return
            // npos here. It gives the first occurrence in the source.
            findings_.report(source_text_.find("writes"),
                             "Transform is authored OpenUSD data and is not script-writable. Declare "
                             "\"RuntimeTransform\" in schema.writes for world:set_transform(), translate(), "
                             "rotate(), scale_by(), or native transform jobs.");
        }
        collect_definitions();
        index_occurrences();
        check_script_arguments();
        check_world_methods(writes);
        check_dot_calls();
        check_input_variables();
        check_inline_input();
        check_transform_variables();
        check_inline_transforms();
        check_velocity_variables();
        return findings_.take();
    }

private:
    // The reference is good only until the next call, because adding a variable can move the
    // vector's storage. Longer-lived lists therefore hold indexes instead of pointers.
    Variable& variable(std::string_view name) {
        // The map value is the index the new entry is about to get. For a known name emplace
        // changes nothing and returns the existing entry.
        const auto [found, added] = variable_index_.emplace(name, variables_.size());
        if (added) {
            variables_.push_back({name});
        }
        return variables_[found->second];
    }

    void collect_definitions() {
        const std::vector<FourParameterFunction> functions = four_parameter_functions(code_);
        std::size_t next_function = 0;
        std::size_t resume = 0;
        for (std::size_t at = code_text_.find("tovel"); at != npos; at = code_text_.find("tovel", at + 1)) {
            // Matches do not overlap: a "tovel" between an earlier call and the end of its
            // callback's parameter list belongs to that match.
            if (at < resume) {
                continue;
            }
            const std::size_t open = behavior_call_end(code_, at);
            if (open == npos) {
                continue;
            }
            // Both the calls and the functions are visited in ascending order, so this index only
            // moves forward and the whole pairing stays linear. The callback chosen is the first
            // four-parameter function after the opening parenthesis, whatever lies between them.
            while (next_function < functions.size() && functions[next_function].start < open) {
                ++next_function;
            }
            if (next_function == functions.size()) {
                break;  // no later call has a callback after it either
            }
            const FourParameterFunction& callback = functions[next_function];
            Variable& argument = variable(callback.last);
            argument.roles[static_cast<int>(Role::script_argument)] = true;
            // Two behaviors that both name the argument "script" put the same index here twice.
            // The second round reports the same lines again, and Findings drops them.
            script_arguments_.push_back(&argument - variables_.data());
            resume = callback.end;
        }

        const Stops closes(code_text_, ")");
        for (std::size_t at = code_text_.find("world"); at != npos; at = code_text_.find("world", at + 1)) {
            const std::size_t input_open = world_call(code_, at, {"input"});
            if (input_open != npos) {
                // Only a call with empty parentheses defines an input variable. The loop goes on
                // in either case, since a call of input cannot be one of the getters below.
                if (code_.at(code_.skip_space(input_open)) == ')') {
                    define(at, Role::input);
                }
                continue;
            }
            const std::size_t getter_open = world_call(
                code_, at, {"get_transform", "get_world_transform", "get_linear_velocity", "get_angular_velocity"});
            // With no closing parenthesis after this point the argument list cannot end, so the
            // call defines nothing.
            if (getter_open == npos || closes.next(getter_open) == npos) {
                continue;
            }
            // The searched span runs from "world" to the opening parenthesis, so it holds the
            // getter's name but neither the arguments nor the assigned variable.
            const bool velocity = code_.text().substr(at, getter_open - at).find("velocity") != npos;
            define(at, velocity ? Role::velocity : Role::transform);
        }
    }

    void define(std::size_t world_at, Role role) {
        const std::string_view name = assigned_name(code_, world_at);
        if (name.empty()) {
            return;
        }
        Variable& defined = variable(name);
        // Keeps a name assigned in several places to a single entry per role, so its occurrences
        // are walked once.
        if (!defined.roles[static_cast<int>(role)]) {
            defined.roles[static_cast<int>(role)] = true;
            by_role_[static_cast<int>(role)].push_back(&defined - variables_.data());
        }
    }

    // One pass over the identifier runs of the code view.
    void index_occurrences() {
        if (variables_.empty()) {
            return;
        }
        std::size_t i = 0;
        while (i < code_.size()) {
            if (!is_word(code_.at(i))) {
                ++i;
                continue;
            }
            const std::size_t end = code_.word_end(i);
            // Whole runs are looked up, so a variable "t" is not found inside "tick". Runs that
            // are numbers go through the lookup too but cannot match, as no stored name starts
            // with a digit. Positions are appended in ascending order, which the resume logic of
            // the checks needs.
            const auto found = variable_index_.find(code_.text().substr(i, end - i));
            if (found != variable_index_.end()) {
                variables_[found->second].occurrences.push_back(i);
            }
            i = end;
        }
    }

    // "\.\s*ID" or "\[[^\]\n]*\]" at i (after the variable and spaces),
    // followed by "\s*="; the position of that "=", or npos.
    std::size_t member_assignment(std::size_t i, const Stops& bracket_stops) const {
        if (code_.at(i) == '.') {
            const std::size_t end = code_.identifier_end(code_.skip_space(i + 1));
            if (end == npos) {
                return npos;
            }
            i = end;
        } else if (code_.at(i) == '[') {
            // The stops are "]" and the line feed, so an index that does not close on its own line
            // is no match. A quoted key is already blank here, and script["hp"] = 1 is matched by
            // its brackets alone.
            const std::size_t stop = bracket_stops.next(i + 1);
            if (stop == npos || code_.at(stop) != ']') {
                return npos;
            }
            i = stop + 1;
        } else {
            return npos;
        }
        i = code_.skip_space(i);
        // Only the first "=" is recognised; the caller looks at the byte after it to tell an
        // assignment from a comparison.
        return code_.at(i) == '=' ? i : npos;
    }

    void check_script_arguments() {
        if (script_arguments_.empty()) {
            return;
        }
        const Stops bracket_stops(code_text_, "]\n");
        for (const std::size_t index : script_arguments_) {
            const Variable& argument = variables_[index];
            std::size_t resume = 0;
            for (const std::size_t at : argument.occurrences) {
                if (at < resume) {
                    continue;
                }
                const std::size_t equals =
                    member_assignment(code_.skip_space(at + argument.name.size()), bracket_stops);
                if (equals == npos) {
                    continue;
                }
                // "script.hp = 3" is a write and is reported, while "script.hp == 3" has a second
                // "=" and only reads the property.
                if (code_.at(equals + 1) != '=') {
                    findings_.report(at,
                                     "the tovel.behavior script argument exposes read-only authored Script "
                                     "properties and is rebuilt for every callback. Use world:state_get/state_set "
                                     "for shared persistent state or world:entity_state_get/entity_state_set for "
                                     "per-entity persistent state.");
                    // One finding per argument name is enough, so the search stops at the first
                    // write.
                    break;
                }
                // Continues behind the comparison just matched. In "script.script == 1" the second
                // "script" is part of that match and does not start one of its own.
                resume = equals + 1;
            }
        }
    }

    // Occurrences of `prefix` not preceded by a word byte; the position of
    // each, with the identifier that follows (after spaces).
    template <class Visit>
    void each_world_access(std::string_view prefix, Visit visit) const {
        for (std::size_t at = code_text_.find(prefix); at != npos; at = code_text_.find(prefix, at + 1)) {
            if (!code_.boundary_before(at)) {
                continue;
            }
            const std::size_t start = code_.skip_space(at + prefix.size());
            // The word may be empty, when something other than a word byte follows the prefix, so
            // visitors test for that first.
            visit(at, code_.text().substr(start, code_.word_end(start) - start));
        }
    }

    void check_world_methods(const std::unordered_set<std::string>& writes) {
        each_world_access("world:", [&](std::size_t at, std::string_view method) {
            if (method.empty()) {
                return;
            }
            if (!is_world_method(method)) {
                findings_.report(at, "unknown World method world:" + std::string(method) +
                                         "(). Request the relevant vorn_inspect.luaTopics and use a documented "
                                         "World method before writing.");
            }
            for (const UiWrite& entry : kDeclaredWriteMethods) {
                // Independent of the test above. "world:ui_focus(e)" needs "UiInteraction" among
                // the names found in the writes lists; having it in reads does not count.
                if (entry.method == method && !writes.contains(std::string(entry.component))) {
                    findings_.report(at, "world:" + std::string(method) + "() requires \"" +
                                             std::string(entry.component) +
                                             "\" in schema.writes. Add the component before writing the script.");
                }
            }
        });
    }

    void check_dot_calls() {
        each_world_access("world.", [&](std::size_t at, std::string_view method) {
            if (!method.empty()) {
                const std::string name(method);
                findings_.report(at, "World methods use ':'; write world:" + name + "(...) instead of world." + name +
                                         "(...).");
            }
        });
    }

    // access is the text the script used to reach the field, such as "pad." or "world:input().",
    // and appears only in the message. Names borrowed from the playtest JSON or from runtime
    // inspection get a message with the Lua name; for "x" that is input.move_x.
    void check_input_field(std::size_t at, const std::string& access, std::string_view field) {
        if (field.empty() || is_input_field(field)) {
            return;
        }
        if (field == "jump" || field == "jumpPressed") {
            findings_.report(at,
                             "Lua input uses input.jump_pressed (snake_case), or call world:jump_pressed(). The "
                             "playtest field is jump and runtime inspection reports jumpPressed.");
        } else if (field == "x" || field == "y") {
            findings_.report(at, "Lua input uses input.move_" + std::string(field) +
                                     ", or use world:input_axis(); playtest x/y fields are not Lua table field "
                                     "names.");
        } else {
            findings_.report(at, "unknown world:input() field " + access + std::string(field) +
                                     ". Request vorn_inspect.luaTopics=[\"input\"] for the exact snake_case fields.");
        }
    }

    void check_transform_field(std::size_t at, const std::string& access, std::string_view field) {
        // An empty field is no field access at all. It comes from Lua's ".." operator, where the
        // byte after the first dot is another dot.
        if (field.empty() || field == "position" || field == "rotation_quaternion" || field == "scale") {
            return;
        }
        if (field == "translation") {
            findings_.report(at, access +
                                     "position is the transform position field; get_transform does not return "
                                     "translation. Request vorn_inspect.luaTopics=[\"transform\"] for the exact "
                                     "table shape.");
        } else {
            findings_.report(at, "unknown transform field " + access + std::string(field) +
                                     ". get_transform returns position, rotation_quaternion, and scale.");
        }
    }

    // The field read right after "V." at `at`, when V is directly followed
    // by the dot.
    std::optional<std::string_view> dotted_field(const Variable& variable, std::size_t at) const {
        const std::size_t dot = at + variable.name.size();
        if (code_.at(dot) != '.') {
            return std::nullopt;
        }
        const std::size_t start = code_.skip_space(dot + 1);
        return code_.text().substr(start, code_.word_end(start) - start);
    }

    void check_input_variables() {
        for (const std::size_t index : by_role_[static_cast<int>(Role::input)]) {
            const Variable& input = variables_[index];
            const std::string access = std::string(input.name) + ".";
            for (const std::size_t at : input.occurrences) {
                if (const std::optional<std::string_view> field = dotted_field(input, at)) {
                    check_input_field(at, access, *field);
                }
            }
        }
    }

    // world\s*:\s*<getter>\s*\( ... \)\s*\.\s*; each match start with the
    // position after the dot (of getters whose argument list closes).
    template <class Visit>
    void each_inline_read(std::initializer_list<std::string_view> getters, bool empty_arguments, Visit visit) const {
        const Stops closes(code_text_, ")");
        std::size_t resume = 0;
        for (std::size_t at = code_text_.find("world"); at != npos; at = code_text_.find("world", at + 1)) {
            if (at < resume) {
                continue;
            }
            const std::size_t open = world_call(code_, at, getters);
            if (open == npos) {
                continue;
            }
            std::size_t close = empty_arguments ? code_.skip_space(open) : closes.next(open);
            if (close == npos || code_.at(close) != ')') {
                continue;
            }
            const std::size_t dot = code_.skip_space(close + 1);
            if (code_.at(dot) != '.') {
                continue;
            }
            const std::size_t end = visit(at, code_.skip_space(dot + 1));
            // After a match the search continues behind it. When visit declines, resume stays as
            // it was and the next "world" is tried.
            if (end != npos) {
                resume = end;
            }
        }
    }

    void check_inline_input() {
        each_inline_read({"input"}, true, [&](std::size_t at, std::size_t start) {
            const std::size_t end = code_.identifier_end(start);
            if (end == npos) {
                return npos;
            }
            check_input_field(at, "world:input().", code_.text().substr(start, end - start));
            return end;
        });
    }

    // "position", "rotation_quaternion" or "scale" at i, then "\s*\.\s*ID";
    // the group texts and the match end.
    struct ArrayRead {
        std::string_view array;
        std::string_view field;
        // Doubles as the failure mark: every early return in array_read gives a default ArrayRead,
        // whose end is npos.
        std::size_t end = npos;
    };
    ArrayRead array_read(std::size_t i) const {
        const std::size_t name_end = code_.word_end(i);
        const std::string_view name = code_.text().substr(i, name_end - i);
        if (name != "position" && name != "rotation_quaternion" && name != "scale") {
            return {};
        }
        const std::size_t dot = code_.skip_space(name_end);
        // Correct reads leave here, since "position[1]" has a bracket after the name. Only a named
        // access such as "position.x" goes on.
        if (code_.at(dot) != '.') {
            return {};
        }
        const std::size_t start = code_.skip_space(dot + 1);
        const std::size_t end = code_.identifier_end(start);
        if (end == npos) {
            return {};
        }
        return {name, code_.text().substr(start, end - start), end};
    }

    void check_transform_variables() {
        for (const std::size_t index : by_role_[static_cast<int>(Role::transform)]) {
            const Variable& transform = variables_[index];
            const std::string access = std::string(transform.name) + ".";
            for (const std::size_t at : transform.occurrences) {
                if (const std::optional<std::string_view> field = dotted_field(transform, at)) {
                    check_transform_field(at, access, *field);
                }
            }
            // A second walk over the same occurrences, so the field findings of a variable come
            // before its array findings. For "pose.position.x" the first walk accepts "position"
            // and this one reports ".x". It starts from skip_space, so unlike the first it also
            // accepts spaces before the dot.
            std::size_t resume = 0;
            for (const std::size_t at : transform.occurrences) {
                if (at < resume) {
                    continue;
                }
                const std::size_t dot = code_.skip_space(at + transform.name.size());
                if (code_.at(dot) != '.') {
                    continue;
                }
                const ArrayRead read = array_read(code_.skip_space(dot + 1));
                if (read.end == npos) {
                    continue;
                }
                findings_.report(at, std::string(transform.name) + "." + std::string(read.array) +
                                         " is a 1-based numeric Lua array; use [1], [2], [3]" +
                                         (read.array == "rotation_quaternion" ? ", [4]" : "") + " instead of ." +
                                         std::string(read.field) + ".");
                resume = read.end;
            }
        }
    }

    void check_inline_transforms() {
        const std::initializer_list<std::string_view> getters{"get_transform", "get_world_transform"};
        each_inline_read(getters, false, [&](std::size_t at, std::size_t start) {
            const std::size_t end = code_.identifier_end(start);
            if (end == npos) {
                return npos;
            }
            check_transform_field(at, "world:get_transform(...).", code_.text().substr(start, end - start));
            return end;
        });
        // The first pass judges the field name and this one what is read from it. In
        // "world:get_transform(e).position.x" the first accepts "position" and the second reports
        // "x". Two full passes put all field findings ahead of the array findings.
        each_inline_read(getters, false, [&](std::size_t at, std::size_t start) {
            const ArrayRead read = array_read(start);
            if (read.end == npos) {
                return npos;
            }
            findings_.report(at, "get_transform()." + std::string(read.array) +
                                     " is a 1-based numeric Lua array; use numeric indexes instead of ." +
                                     std::string(read.field) + ".");
            return read.end;
        });
    }

    // A velocity is itself the array, so any name after the dot is reported: "v.x" is, "v[1]" is
    // not. In "v..text" no identifier follows the first dot, so joining strings passes.
    void check_velocity_variables() {
        for (const std::size_t index : by_role_[static_cast<int>(Role::velocity)]) {
            const Variable& velocity = variables_[index];
            std::size_t resume = 0;
            for (const std::size_t at : velocity.occurrences) {
                if (at < resume) {
                    continue;
                }
                const std::size_t dot = code_.skip_space(at + velocity.name.size());
                if (code_.at(dot) != '.') {
                    continue;
                }
                const std::size_t start = code_.skip_space(dot + 1);
                const std::size_t end = code_.identifier_end(start);
                if (end == npos) {
                    continue;
                }
                findings_.report(at, std::string(velocity.name) +
                                         " is a 1-based numeric Lua array; use [1], [2], [3] instead of ." +
                                         std::string(code_.text().substr(start, end - start)) + ".");
                resume = end;
            }
        }
    }

    std::string_view source_text_;
    std::string code_text_;
    Scanner source_;
    Scanner code_;
    Findings findings_;
    std::vector<Variable> variables_;
    // The keys are views into code_text_, which is not changed after construction.
    std::unordered_map<std::string_view, std::size_t> variable_index_;
    std::vector<std::size_t> script_arguments_;
    // Holds the input, transform and velocity variables under their role's number. Script
    // arguments are kept in script_arguments_ instead.
    std::array<std::vector<std::size_t>, 4> by_role_;
};

}  // namespace

std::vector<std::string> validate_lua_script_contract(std::string_view source) noexcept {
    try {
        // The Validator is a temporary that ends with this statement. The returned messages are
        // strings of their own, so they do not depend on it or on the caller's source.
        return Validator(source).run();
    } catch (...) {
        // Only memory exhaustion can get here; an empty answer is the one
        // that needs no memory.
        return {};
    }
}

}  // namespace tovel
