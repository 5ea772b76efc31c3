/*
 * Reads usda text into the specs and fields of an SdfLayerData, or a lone piece of text into one
 * VtValue. The entry points at the end check the header line, build a lexer over a string or a
 * mapped file, and give it to a parser that pulls tokens through a small ring. Both work on the
 * lexer's one cursor, so the lexer may read a numeric array by itself just when the ring holds no
 * token ahead. A spec is created before its fields are stored, while child lists gather in a map
 * until their owner closes. A syntax error travels as an internal exception with name, line and
 * column, and the entry points turn it into a runtime_error or an error string.
 */
#include "libs/usd/sdf/text_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "libs/usd/ar/mapped_file.hpp"
#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/field_list_sharer.hpp"
#include "libs/usd/sdf/value_sharer.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/tf/unicode.hpp"

namespace tovel::usd {
namespace {

// Dictionaries, arrays and tuples in values nest by recursion; the bound
// keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 200;
// Open prims, variant sets and variants at once; paths stop the nesting
// well before (every prim and variant adds an element to its path).
constexpr std::size_t kMaxScopes = 16384;

// Inf and nan have no kind of their own: with a sign they come out as Number, without one as
// Ident, so code that wants a floating-point number has to take both.
enum class Tok : std::uint8_t { Ident, Number, String, Asset, Path, Punct, End };

// `text` is a view into the source, so a copy of the view stays good after the token's slot is
// used again. `value` belongs to the slot and is cleared when the next token is lexed into it, so
// a string that is needed for longer has to be copied out.
struct Token {
    Tok type;
    char punct = 0;
    // Both count from 1 and mark the token's first character, which is what parser errors report
    // even when the lexer has already read further.
    std::uint32_t line = 0, column = 0;
    std::string_view text;  // identifiers, numbers, paths (raw)
    std::string value;      // decoded strings and asset paths
};

// Marks a syntax error, as opposed to other runtime errors. It stays inside this namespace:
// read_layer rethrows it as a plain runtime_error and SdfParseValueText turns it into a message.
// The text already carries name, line and column when it is thrown.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- numbers ---------------------------------------------------------------------

// Number text as the lexer cuts it ("-1.5e3", "+2", "-inf", "nan") to a
// double; false when it is not a number. Out of range reads as infinity (or
// zero for a tiny value), as strtod gives.
bool text_to_double(std::string_view text, double& value) {
    // from_chars takes a leading '-' but not a '+', so the plus is cut off first and "+2" is read
    // as "2".
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text == "-inf") return value = -std::numeric_limits<double>::infinity(), true;
    if (text == "inf") return value = std::numeric_limits<double>::infinity(), true;
    if (text == "nan" || text == "-nan") return value = std::numeric_limits<double>::quiet_NaN(), true;
    if (text.empty()) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        value = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        bool tiny = text.find_first_of("eE") != std::string_view::npos && text.find("e-") != std::string_view::npos;
        if (tiny) value = 0.0;
        return true;
    }
    // from_chars stops at the first character it cannot use, so success also needs the whole text
    // to be used up. The lexer cuts "1.2.3" as one number; here the parse ends after "1.2" and the
    // text is refused.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Integer text to I; "1.0" and "1e3" are accepted when they are whole
// numbers in range.
template <class I>
bool text_to_integer(std::string_view text, I& value) {
    // An exact integer parse comes first, so 64-bit values keep every digit, and the double is
    // tried for what that leaves over. "1e3" stops after the 1, then reads as 1000.0 and gives
    // 1000. "1.5" fails both ways but has already put 1 into `value`, so a caller must go by the
    // result and not by `value`.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size()) return true;
    double d = 0;
    auto r2 = std::from_chars(text.data(), text.data() + text.size(), d);
    // The top bound is the power of two just past the largest value: the
    // largest 64-bit value itself rounds up to it as a double, and
    // converting that back is undefined.
    const double above_max = std::ldexp(1.0, std::numeric_limits<I>::digits);
    // For int, `digits` is 31 and the bound is 2147483648, so "2147483647.0" passes and
    // "2147483648" does not. A negative whole number for an unsigned type falls below lowest(),
    // which is 0. NaN fails the floor comparison because it equals nothing, and the infinities lie
    // outside the range.
    if (r2.ec == std::errc() && r2.ptr == text.data() + text.size() && std::floor(d) == d &&
        d >= double(std::numeric_limits<I>::lowest()) && d < above_max) {
        value = I(d);
        return true;
    }
    return false;
}

// The element types whose arrays the lexer reads number by number.
template <class T>
struct FastNumeric : std::bool_constant<(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                                         !std::is_same_v<T, unsigned char>) ||
                                        std::is_same_v<T, GfHalf>> {};
// A vector or quaternion qualifies when its scalar does. Other types, matrices and time codes
// among them, get the primary template's false and are read token by token. bool has to stay out
// because its elements may be the words true and false, which number_value does not read.
template <class S, std::size_t N>
struct FastNumeric<GfVec<S, N>> : FastNumeric<S> {};
template <class S>
struct FastNumeric<GfQuat<S>> : FastNumeric<S> {};

// ---- lexer -----------------------------------------------------------------------

class Lexer {
public:
    // Both constructors keep a reference to `name`, and the tokens are views into the text, so the
    // two must outlive the lexer. With plain text `next_drop_` keeps its largest value, so the
    // cursor does not reach it and `file_` may stay null.
    Lexer(std::string_view text, const std::string& name) : s_(text), name_(name) {}
    // Reads `file`, giving back its pages more than `window` bytes behind
    // the cursor each time the cursor has moved on by `window`.
    Lexer(ArMappedFile& file, std::size_t window, const std::string& name)
        : s_(file.bytes()), name_(name), file_(&file), window_(std::max<std::size_t>(window, 1)), next_drop_(2 * window_) {}

    // Lexes the next token into `t` (reusing its string's storage).
    void lex(Token& t) {
        {
            // Pages are given back between tokens, before the new one starts, so a token's own
            // text cannot be dropped while it is being cut.
            if (pos_ >= next_drop_) drop_behind();
            skip_space();
            t.value.clear();
            t.text = {};
            t.punct = 0;
            // The position is taken after the white space and comments, so an error points at the
            // token itself and not at the gap before it.
            t.line = line_;
            t.column = column();
            // Lexing at the end gives End again each time and does not move the cursor.
            if (pos_ >= s_.size()) {
                t.type = Tok::End;
                return;
            }
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"' || c == '\'') {
                t.type = Tok::String;
                t.value = string_literal();
            } else if (c == '@') {
                t.type = Tok::Asset;
                t.value = asset_literal();
            } else if (c == '<') {
                t.type = Tok::Path;
                std::size_t end = s_.find('>', pos_);
                // Both failures come before the cursor moves, so the error gives the position of
                // the '<'. The second one catches a missing '>' whose search ran on into a path on
                // a later line.
                if (end == std::string_view::npos) fail("unterminated path, missing '>'");
                t.text = s_.substr(pos_ + 1, end - pos_ - 1);
                if (t.text.find('\n') != std::string_view::npos) fail("unterminated path, missing '>'");
                advance(end + 1 - pos_);
            } else if (is_number_start()) {
                // Numbers are tried before identifiers and punctuation so that "-inf" and ".5"
                // come out whole. In ".connect" no digit follows the dot, so it falls through and
                // gives a '.' token and then an identifier.
                t.type = Tok::Number;
                t.text = number();
            } else if (std::size_t end = TfScanIdentifier(s_, pos_); end != pos_) {
                t.type = Tok::Ident;
                std::size_t start = pos_;
                // Namespaced names ("primvars:st") are one identifier.
                while (end < s_.size() && s_[end] == ':') {
                    // A colon joins the name only when an identifier follows it directly. In "a:
                    // b" the scan from just after the colon goes nowhere, so the name ends at "a"
                    // and the ':' becomes a token of its own.
                    std::size_t next = TfScanIdentifier(s_, end + 1);
                    if (next == end + 1) break;
                    end = next;
                }
                pos_ = end;
                t.text = s_.substr(start, pos_ - start);
            } else if (std::strchr("()[]{}=,;:.&", c)) {
                t.type = Tok::Punct;
                t.punct = char(c);
                ++pos_;
            } else {
                fail(std::string("unexpected character '") + char(c) + "'");
            }
        }
    }

    // Reads the rest of a numeric array whose '[' was just consumed, number
    // by number, straight into `out`: no token per number. Elements are
    // numbers, or "(a, b, ...)" tuples for vectors and quaternions.
    template <class T>
    void numeric_array(VtArray<T>& out) {
        // A ']' is looked for at the top of each round as well as after an element, so "[]" and a
        // trailing comma as in "[1, 2, ]" are both accepted. The cursor ends just past the ']',
        // where the parser's next token is lexed.
        for (;;) {
            skip_space();
            if (at(']')) {
                ++pos_;
                return;
            }
            // One array can be far longer than the window and no call to lex happens inside it, so
            // the check for pages to give back is made here for each element too.
            if (pos_ >= next_drop_) drop_behind();
            out.push_back(element<T>());
            skip_space();
            if (at(',')) {
                ++pos_;
                continue;
            }
            if (at(']')) {
                ++pos_;
                return;
            }
            fail("expected ',' or ']' in an array");
        }
    }

    // Looks at the very next character without skipping space, so callers that allow space call
    // skip_space first.
    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

    void expect(char c) {
        skip_space();
        if (!at(c)) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    // Reads one number at the cursor without making a token. S picks the conversion: integers go
    // through text_to_integer, and the rest through double and are then narrowed to S.
    template <class S>
    S number_value() {
        skip_space();
        std::string_view text;
        if (pos_ < s_.size() && is_number_start()) {
            text = number();
        } else if (s_.substr(pos_, 3) == "inf" || s_.substr(pos_, 3) == "nan") {
            // is_number_start takes inf and nan only behind a sign. Without one they would be
            // identifiers to lex, so this path has to pick them up itself to accept the same
            // arrays as the token path.
            text = s_.substr(pos_, 3);
            pos_ += 3;
        } else {
            fail("expected a number");
        }
        // Integers do not pass through double unless their text needs it. 9007199254740993 would
        // come back from a double as 9007199254740992.
        if constexpr (std::is_integral_v<S>) {
            S value{};
            if (!text_to_integer(text, value)) fail("bad integer '" + std::string(text) + "'");
            return value;
        } else {
            double value = 0;
            if (!text_to_double(text, value)) fail("bad number '" + std::string(text) + "'");
            if constexpr (std::is_same_v<S, GfHalf>) return GfHalf(float(value));
            else return S(value);
        }
    }

    // Reads one array element, choosing the form by what the type offers: GetIdentity means a
    // quaternion with four numbers, `dimension` a vector with that many, and anything else is a
    // single number. A type needs one of these shapes to be let in by FastNumeric.
    template <class T>
    T element() {
        if constexpr (requires { T::GetIdentity(); }) {
            using S = typename T::ScalarType;
            expect('(');
            S values[4];
            for (int i = 0; i < 4; ++i) {
                if (i) expect(',');
                values[i] = number_value<S>();
            }
            expect(')');
            return T(values[0], values[1], values[2], values[3]);
        } else if constexpr (requires { T::dimension; }) {
            T v;
            expect('(');
            for (std::size_t i = 0; i < T::dimension; ++i) {
                if (i) expect(',');
                v[i] = number_value<typename T::ScalarType>();
            }
            expect(')');
            return v;
        } else {
            return number_value<T>();
        }
    }

    // Reports where the cursor stands now. That may be past the start of the token being read, for
    // instance inside a long string, while the parser's fail_at reports a token's start.
    [[noreturn]] void fail(const std::string& what) const {
        throw Error(name_ + ":" + std::to_string(line_) + ":" + std::to_string(column()) + ": " + what);
    }

private:
    // Tokens the parser still holds lie within the last window: it looks a
    // few tokens ahead and keeps none for long. A page dropped too early
    // would only be read back from the file.
    void drop_behind() {
        // The subtraction cannot wrap, because the first drop waits until the cursor has reached
        // two windows and later ones come further on. With a window of 100 the first drop comes at
        // position 200 or later; at exactly 200 it gives back what lies before 100, and the next
        // one is due at 300.
        file_->DropBefore(pos_ - window_);
        next_drop_ = pos_ + window_;
    }

    // Counts bytes from the start of the line, beginning at 1, so a character of several bytes
    // moves the column by more than one.
    std::uint32_t column() const { return std::uint32_t(pos_ - line_start_ + 1); }

    // The cursor's way over a line break: it keeps `line_` and `line_start_` in step with `pos_`.
    // Code that changes `pos_` directly must know that it crosses no '\n', or later error
    // positions would be off. The caller also makes sure that n characters are left.
    void advance(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (s_[pos_] == '\n') {
                ++line_;
                line_start_ = pos_ + 1;
            }
            ++pos_;
        }
    }

    // Skips blanks, line breaks and the three comment forms in any mix. A '#' or '//' comment
    // stops before its '\n', which the next round then counts. The usda header line starts with
    // '#', so it is passed over here as a comment too.
    void skip_space() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance(1);
            } else if (c == '#' || (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/')) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                std::size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) fail("unterminated comment");
                advance(end + 2 - pos_);
            } else {
                return;
            }
        }
    }

    // Needs a character at the cursor. A sign or a dot alone does not start a number: after '-'
    // there must be a digit, a dot with a digit, inf or nan, and after '.' there must be a digit.
    bool is_number_start() const {
        char c = s_[pos_];
        auto digit_at = [&](std::size_t i) { return i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i])); };
        if (std::isdigit(static_cast<unsigned char>(c))) return true;
        if (c == '.') return digit_at(pos_ + 1);
        if (c == '-' || c == '+') {
            if (digit_at(pos_ + 1)) return true;
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '.' && digit_at(pos_ + 2)) return true;
            return s_.substr(pos_ + 1, 3) == "inf" || s_.substr(pos_ + 1, 3) == "nan";
        }
        return false;
    }

    // Cuts the longest run that may be a number and leaves judging it to the conversion, so a
    // malformed one gives a "bad number" error that shows the whole text. The result is a view
    // into the source, and the cursor can move directly because the run holds no line break.
    std::string_view number() {
        std::size_t start = pos_;
        if (s_[pos_] == '-' || s_[pos_] == '+') ++pos_;
        if (s_.substr(pos_, 3) == "inf" || s_.substr(pos_, 3) == "nan") {
            pos_ += 3;
            return s_.substr(start, pos_ - start);
        }
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
                ++pos_;
            } else if ((c == 'e' || c == 'E')) {
                ++pos_;
                // A sign belongs to the number only right after the exponent letter. "1e-3" is cut
                // whole, while "1-3" ends after the 1.
                if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
            } else {
                break;
            }
        }
        return s_.substr(start, pos_ - start);
    }

    // Reads from the opening quote to just past the closing one and returns the decoded text.
    // Characters go through advance because a triple-quoted string may span lines. The other kind
    // of quote is plain text inside, so "it's" needs no escape.
    std::string string_literal() {
        char quote = s_[pos_];
        // Three quotes in a row open the long form. Two quotes followed by something else are an
        // empty string: the first opens it and the second closes it.
        bool triple = s_.substr(pos_, 3) == std::string(3, quote);
        advance(triple ? 3 : 1);
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated string");
            char c = s_[pos_];
            // In the long form one or two quotes are text, and the first run of three ends the
            // string, so """a"b""" gives a"b.
            if (triple ? s_.substr(pos_, 3) == std::string(3, quote) : c == quote) {
                advance(triple ? 3 : 1);
                return out;
            }
            if (c == '\n' && !triple) fail("unterminated string (newline in a single-quoted string)");
            if (c != '\\') {
                out += c;
                advance(1);
                continue;
            }
            if (pos_ + 1 >= s_.size()) fail("unterminated string");
            char e = s_[pos_ + 1];
            // The backslash and the character after it are passed together, so an escaped quote or
            // backslash is not looked at again as the end of the string or the start of another
            // escape.
            advance(2);
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case '\'': out += '\''; break;
                case '\n': out += '\n'; break;  // an escaped line break is kept
                case 'x': {
                    // At most two hex digits are taken, so "\x41b" gives 'A' followed by a plain
                    // 'b'. With no digit at all the escape is an error.
                    int value = 0, digits = 0;
                    while (digits < 2 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                        char h = s_[pos_];
                        value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                        advance(1);
                        ++digits;
                    }
                    if (digits == 0) fail("bad \\x escape in string");
                    out += char(value);
                    break;
                }
                default:
                    // An octal escape takes one to three digits, the first already being in `e`.
                    // "\101" builds 1, then 8, then 65, which is 'A'.
                    if (e >= '0' && e <= '7') {
                        int value = e - '0', digits = 1;
                        while (digits < 3 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7') {
                            value = value * 8 + (s_[pos_] - '0');
                            advance(1);
                            ++digits;
                        }
                        // Three octal digits reach 511, so the value is cut to one byte: "\777"
                        // gives 255.
                        out += char(value & 0xff);
                    } else {
                        fail(std::string("bad escape '\\") + e + "' in string");
                    }
            }
        }
    }

    // Reads either asset form and leaves the cursor past the closing mark. The triple form lets
    // the path contain '@', and neither form may run over a line break.
    std::string asset_literal() {
        if (s_.substr(pos_, 3) == "@@@") {
            advance(3);
            std::string out;
            for (;;) {
                if (pos_ >= s_.size()) fail("unterminated asset path");
                // The four characters are taken at once, so the three '@' behind the backslash
                // become text and do not close the path. A backslash anywhere else is kept as it
                // stands.
                if (s_.substr(pos_, 4) == "\\@@@") {
                    out += "@@@";
                    advance(4);
                } else if (s_.substr(pos_, 3) == "@@@") {
                    advance(3);
                    return out;
                } else {
                    if (s_[pos_] == '\n') fail("unterminated asset path");
                    out += s_[pos_];
                    advance(1);
                }
            }
        }
        // The single form has no escapes: the next '@' ends the path, whatever stands before it.
        std::size_t end = s_.find('@', pos_ + 1);
        if (end == std::string_view::npos) fail("unterminated asset path");
        std::string out(s_.substr(pos_ + 1, end - pos_ - 1));
        if (out.find('\n') != std::string::npos) fail("unterminated asset path");
        advance(end + 1 - pos_);
        return out;
    }

    // The whole source. Every `text` view that is handed out points into it.
    std::string_view s_;
    const std::string& name_;
    ArMappedFile* file_ = nullptr;
    std::size_t window_ = 0;
    // The cursor position at which pages are next given back. The largest value turns this off for
    // text that is not a mapped file.
    std::size_t next_drop_ = std::numeric_limits<std::size_t>::max();
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    // Where the current line begins. advance moves it, and column() measures from it.
    std::size_t line_start_ = 0;
};

// ---- parser -------------------------------------------------------------------------

enum class MetaType { Unknown, Bool, Int, Double, Token, String, Dictionary, Asset, Permission, TokenArray,
                      TokenListOp, StringListOp, Int64ListOp, PathListOp, ReferenceListOp, PayloadListOp,
                      VariantSelection, Relocates, AssetArray };

// Built once, on the first call. Most keys are stored under their own name, but some are not:
// "doc" goes to "documentation", "inherits" to "inheritPaths", "variants" to "variantSelection"
// and "variantSets" to "variantSetNames". The views point at string literals, so they stay valid
// for the whole run.
const std::unordered_map<std::string_view, std::pair<const char*, MetaType>>& metadata_fields() {
    // key as written -> (field name, value type)
    static const std::unordered_map<std::string_view, std::pair<const char*, MetaType>> fields = {
        {"doc", {"documentation", MetaType::String}},
        {"documentation", {"documentation", MetaType::String}},
        {"comment", {"comment", MetaType::String}},
        {"kind", {"kind", MetaType::Token}},
        {"active", {"active", MetaType::Bool}},
        {"hidden", {"hidden", MetaType::Bool}},
        {"instanceable", {"instanceable", MetaType::Bool}},
        {"customData", {"customData", MetaType::Dictionary}},
        {"assetInfo", {"assetInfo", MetaType::Dictionary}},
        {"customLayerData", {"customLayerData", MetaType::Dictionary}},
        {"expressionVariables", {"expressionVariables", MetaType::Dictionary}},
        {"clips", {"clips", MetaType::Dictionary}},
        {"symmetryArguments", {"symmetryArguments", MetaType::Dictionary}},
        {"prefixSubstitutions", {"prefixSubstitutions", MetaType::Dictionary}},
        {"suffixSubstitutions", {"suffixSubstitutions", MetaType::Dictionary}},
        {"symmetryFunction", {"symmetryFunction", MetaType::Token}},
        {"symmetricPeer", {"symmetricPeer", MetaType::String}},
        {"permission", {"permission", MetaType::Permission}},
        {"displayName", {"displayName", MetaType::String}},
        {"displayGroup", {"displayGroup", MetaType::String}},
        {"displayUnit", {"displayUnit", MetaType::Token}},
        {"defaultPrim", {"defaultPrim", MetaType::Token}},
        {"upAxis", {"upAxis", MetaType::Token}},
        {"metersPerUnit", {"metersPerUnit", MetaType::Double}},
        {"kilogramsPerUnit", {"kilogramsPerUnit", MetaType::Double}},
        {"startTimeCode", {"startTimeCode", MetaType::Double}},
        {"endTimeCode", {"endTimeCode", MetaType::Double}},
        {"startFrame", {"startFrame", MetaType::Double}},
        {"endFrame", {"endFrame", MetaType::Double}},
        {"timeCodesPerSecond", {"timeCodesPerSecond", MetaType::Double}},
        {"framesPerSecond", {"framesPerSecond", MetaType::Double}},
        {"framePrecision", {"framePrecision", MetaType::Int}},
        {"owner", {"owner", MetaType::String}},
        {"sessionOwner", {"sessionOwner", MetaType::String}},
        {"colorConfiguration", {"colorConfiguration", MetaType::Asset}},
        {"colorManagementSystem", {"colorManagementSystem", MetaType::Token}},
        {"colorSpace", {"colorSpace", MetaType::Token}},
        {"interpolation", {"interpolation", MetaType::Token}},
        {"elementSize", {"elementSize", MetaType::Int}},
        {"renderType", {"renderType", MetaType::Token}},
        {"bindMaterialAs", {"bindMaterialAs", MetaType::Token}},
        {"connectability", {"connectability", MetaType::Token}},
        {"outputName", {"outputName", MetaType::Token}},
        {"unauthoredValuesIndex", {"unauthoredValuesIndex", MetaType::Int}},
        {"allowedTokens", {"allowedTokens", MetaType::TokenArray}},
        {"references", {"references", MetaType::ReferenceListOp}},
        {"payload", {"payload", MetaType::PayloadListOp}},
        {"inherits", {"inheritPaths", MetaType::PathListOp}},
        {"specializes", {"specializes", MetaType::PathListOp}},
        {"variantSets", {"variantSetNames", MetaType::StringListOp}},
        {"apiSchemas", {"apiSchemas", MetaType::TokenListOp}},
        {"clipSets", {"clipSets", MetaType::StringListOp}},
        {"inactiveIds", {"inactiveIds", MetaType::Int64ListOp}},
        {"payloadAssetDependencies", {"payloadAssetDependencies", MetaType::AssetArray}},
        {"variants", {"variantSelection", MetaType::VariantSelection}},
        {"relocates", {"relocates", MetaType::Relocates}},
    };
    return fields;
}

// Says what a metadata block belongs to. metadata_entry uses it to tell a layer, whose subLayers
// and relocates are read in their own way, from everything else.
enum class Owner { Layer, Prim, Attribute, Relationship };

// A recursive descent parser that writes into the layer data as it reads. Values and metadata
// recurse within a depth limit, while prims and variants are walked with an explicit stack. It
// keeps references to the lexer, the name and the output, so all three must outlive it, and one
// parser reads one source from start to end.
class Parser {
public:
    Parser(Lexer& lexer, const std::string& name, SdfLayerData& out) : lexer_(lexer), name_(name), data_(out) {}

    // One value of `type`, and nothing after it.
    VtValue lone_value(const SdfValueTypeName& type) {
        VtValue value = typed_value_or_none(type);
        // Anything left over is an error, so "1 2" read as a single int fails at the 2.
        if (peek().type != Tok::End) fail("unexpected " + describe(peek()) + " after the value");
        return value;
    }

    void layer() {
        const SdfPath& root = SdfPath::AbsoluteRootPath();
        // The root needs its spec before any field or child is stored on it. The layer's own
        // metadata comes next and may stand only here, before the first prim.
        data_.CreateSpec(root, SdfSpecType::PseudoRoot);
        if (is_punct('(')) metadata_block(root, Owner::Layer);
        while (peek().type != Tok::End) {
            if (is_ident("reorder")) {
                next();
                expect_ident("rootPrims");
                expect_punct('=');
                store(root, SdfFieldKeys().PrimOrder, name_list());
                continue;
            }
            prim_tree(root);
        }
        // The root has no closing brace to trigger the storing of its child list, so that happens
        // here, once the end of the file is reached.
        store_children();
    }

private:
    // ---- token access ----
    // Tokens are lexed as the parser asks for them, into a small ring: the
    // parser looks at most three tokens ahead, and a token it holds on to
    // (a name kept for an error message) stays put for the next dozen.
    const Token& peek(std::size_t ahead = 0) const {
        // Lexes until the wanted token is in the ring or End has come up. With `at_` 20 and
        // `ahead` 2 it goes on until 23 tokens are lexed, and the wanted one, number 22, lies in
        // slot 6. It is const for the sake of the many tests that look ahead, which is why the
        // ring and its counters are mutable.
        while (lexed_ <= at_ + ahead && !ended_) {
            Token& slot = ring_[lexed_ % kRing];
            lexer_.lex(slot);
            ++lexed_;
            ended_ = slot.type == Tok::End;
        }
        // Once End is lexed nothing more is read, and any position past it gives that same End
        // token, so looking ahead near the end of the file needs no check.
        return ring_[std::min(at_ + ahead, lexed_ - 1) % kRing];
    }
    // Steps past the current token and returns it. The reference stays good because its slot is
    // not filled again until the ring has gone round. End is not stepped over, so calling this at
    // the end of the file is harmless.
    const Token& next() {
        const Token& t = peek();
        if (t.type != Tok::End) ++at_;
        return t;
    }
    // True when nothing past the current position has been lexed, so the
    // lexer may read on by itself.
    bool nothing_buffered() const { return lexed_ == at_ && !ended_; }
    bool is_punct(char c, std::size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Tok::Punct && t.punct == c;
    }
    bool is_ident(std::string_view word, std::size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Tok::Ident && t.text == word;
    }
    // Takes the token only when it matches. This is how optional separators and the closing
    // bracket of each list are handled, with nothing consumed on a mismatch.
    bool accept_punct(char c) {
        if (!is_punct(c)) return false;
        next();
        return true;
    }
    // Points at a given token, which may lie behind the current one. That lets an error found
    // late, such as a duplicate prim, be shown at the name that caused it.
    [[noreturn]] void fail_at(const Token& t, const std::string& what) const {
        throw Error(name_ + ":" + std::to_string(t.line) + ":" + std::to_string(t.column) + ": " + what);
    }
    [[noreturn]] void fail(const std::string& what) const { fail_at(peek(), what); }
    std::string describe(const Token& t) const {
        switch (t.type) {
            case Tok::End: return "end of file";
            case Tok::Punct: return std::string("'") + t.punct + "'";
            case Tok::String: return "a string";
            case Tok::Asset: return "an asset path";
            case Tok::Path: return "a path";
            default: return "'" + std::string(t.text) + "'";
        }
    }
    void expect_punct(char c) {
        if (!accept_punct(c)) fail(std::string("expected '") + c + "', found " + describe(peek()));
    }
    void expect_ident(std::string_view word) {
        if (!is_ident(word)) fail("expected '" + std::string(word) + "', found " + describe(peek()));
        next();
    }
    // `what` goes into the error message. The returned view points into the source and not into
    // the ring, so it may be kept while more tokens are read.
    std::string_view identifier(const char* what) {
        if (peek().type != Tok::Ident) fail(std::string("expected ") + what + ", found " + describe(peek()));
        return next().text;
    }
    // Returns a copy, since the decoded text lives in a ring slot that will be used again.
    std::string string_value(const char* what) {
        if (peek().type != Tok::String) fail(std::string("expected ") + what + " (a string), found " + describe(peek()));
        return next().value;
    }
    // Every enter needs a leave on the normal way out. An error skips the leave, which does no
    // harm because the parse is given up then.
    void enter() {
        if (++depth_ > kMaxDepth) fail("nesting too deep");
    }
    void leave() { --depth_; }

    // Reads one path. An empty "<>" gives the empty path. With an anchor, a relative path is made
    // absolute, so <../C> under /A/B becomes /A/C; with an empty anchor it is returned as written.
    SdfPath path_token(const SdfPath& anchor) {
        const Token& t = peek();
        if (t.type != Tok::Path) fail("expected a path, found " + describe(t));
        next();
        if (t.text.empty()) return SdfPath();
        std::string error;
        auto path = SdfPath::FromString(t.text, &error);
        if (!path) fail_at(t, "bad path <" + std::string(t.text) + ">: " + error);
        if (!anchor.IsEmpty() && !path->IsAbsolutePath()) {
            SdfPath absolute = path->MakeAbsolutePath(anchor);
            if (absolute.IsEmpty()) fail_at(t, "path <" + std::string(t.text) + "> leaves the root");
            return absolute;
        }
        return *path;
    }

    // ---- prims ----
    // Children lists grow here and are stored when their owner closes:
    // copying and searching the stored list per child made a prim with
    // many children cost the square of their number. A child is appended
    // only when its spec is created, so no list needs a check for repeats.
    void append_child(const SdfPath& parent, const TfToken& key, const TfToken& name) {
        // The key is the owner's path together with the field, because one prim can have prims,
        // properties and variant sets growing at the same time.
        auto [it, added] = children_.try_emplace({parent, key});
        it->second.push_back(name);
        // The first child places the field among the spec's fields.
        if (added) store(parent, key, TfTokenVector());
    }
    // Moves one finished list into the layer and drops its entry, which also frees the key. An
    // owner without such children has no entry, and nothing is stored for it.
    void store_list(const SdfPath& owner, const TfToken& key) {
        auto it = children_.find({owner, key});
        if (it == children_.end()) return;
        it->second.shrink_to_fit();
        store(owner, key, std::move(it->second));
        children_.erase(it);
    }
    // A prim or variant is closed: nothing later in the file can add to its
    // lists (a second spec for it is refused), nor to its variant sets'.
    void store_children_of(const SdfPath& owner) {
        const SdfChildrenKeysType& keys = SdfChildrenKeys();
        // The variants of each set are stored first, because the names of the sets come from the
        // very list that the last call below moves out and erases. Erasing the other entries
        // leaves `it` valid, as unordered_map promises. A set's own list is kept under the prim
        // path with an empty selection for that set.
        if (auto it = children_.find({owner, keys.VariantSetChildren}); it != children_.end())
            for (const TfToken& set : it->second) store_list(owner.AppendVariantSelection(set.GetString(), ""), keys.VariantChildren);
        store_list(owner, keys.PrimChildren);
        store_list(owner, keys.PropertyChildren);
        store_list(owner, keys.VariantSetChildren);
    }
    void store_children() {
        for (auto& [owner, list] : children_) {
            list.shrink_to_fit();
            store(owner.first, owner.second, std::move(list));
        }
        children_.clear();
    }

    // Prims, variant sets and variants nest as deep as their paths can go,
    // and a layer we write must read back: the nesting is walked with an
    // explicit stack, so the file cannot choose the reader's stack depth.
    struct Scope {
        enum class Kind { Body, VariantSet } kind;
        // A body's prim or variant path, or a variant set's prim path.
        SdfPath path;
        // The variant set's name (variant sets only).
        std::string set;
    };

    // Reads one prim with everything inside it. The last entry of `open` is the innermost open
    // scope, and each round handles one item of it: a closing brace, a nested scope to push, or a
    // single statement. The walk ends when the first prim's scope is popped.
    void prim_tree(const SdfPath& parent) {
        std::vector<Scope> open;
        open_prim(parent, open);
        while (!open.empty()) {
            if (open.back().kind == Scope::Kind::VariantSet) {
                if (accept_punct('}')) {
                    close_scope(open);
                    continue;
                }
                open_variant(open);
                continue;
            }
            // This must be a copy: opening a prim or a variant set below pushes onto `open`, which
            // may move its entries while the path is still in use.
            const SdfPath path = open.back().path;
            if (is_punct('}')) {
                next();
                // The child lists go in before the fields are shared, since storing them
                // afterwards would change a list that had just been shared.
                store_children_of(path);
                share_fields(path);
                close_scope(open);
                continue;
            }
            if (peek().type == Tok::End) fail("missing '}' at end of prim " + path.GetString());
            if (is_ident("def") || is_ident("over") || is_ident("class")) {
                // "class" may also start a property type name only in theory; prims win.
                open_prim(path, open);
                continue;
            }
            // The word counts as the start of a variant set only when a string follows, and
            // otherwise it is read as the start of a property.
            if (is_ident("variantSet") && peek(1).type == Tok::String) {
                open_variant_set(path, open);
                continue;
            }
            // Both tokens are needed to decide, because "reorder rel x = [...]" is a property line
            // and has to reach property() with its keyword still in place.
            if (is_ident("reorder") && (is_ident("nameChildren", 1) || is_ident("properties", 1))) {
                next();
                bool children = next().text == "nameChildren";
                expect_punct('=');
                store(path, children ? SdfFieldKeys().PrimOrder : SdfFieldKeys().PropertyOrder, name_list());
            } else {
                share_fields(property(path));
            }
            accept_punct(';');
        }
    }

    // A prim or variant set inside a body may be followed by a ';'; a
    // variant's body closes its entry in the variant set without one.
    void close_scope(std::vector<Scope>& open) {
        // Popping comes first, so that the test looks at the scope around the one that just
        // closed.
        open.pop_back();
        if (!open.empty() && open.back().kind == Scope::Kind::Body) accept_punct(';');
    }

    void open_prim(const SdfPath& parent, std::vector<Scope>& open) {
        // Tested before anything is read or created, so the stack holds at most kMaxScopes
        // entries.
        if (open.size() >= kMaxScopes) fail("prims nested too deeply");
        const Token& keyword = peek();
        SdfSpecifier specifier;
        if (is_ident("def")) specifier = SdfSpecifier::Def;
        else if (is_ident("over")) specifier = SdfSpecifier::Over;
        else if (is_ident("class")) specifier = SdfSpecifier::Class;
        else fail("expected 'def', 'over' or 'class', found " + describe(keyword));
        next();
        // The type is optional, and without one no type name is stored. The lexer splits at dots,
        // so a dotted type such as A.B arrives as three tokens and is joined again here.
        std::string type_name;
        if (peek().type == Tok::Ident) {
            type_name = std::string(next().text);
            while (is_punct('.') && peek(1).type == Tok::Ident) {
                next();
                type_name += "." + std::string(next().text);
            }
        }
        const Token& name_token = peek();
        std::string name = string_value("a prim name");
        if (!SdfPath::IsValidIdentifier(name)) fail_at(name_token, "bad prim name \"" + name + "\"");
        SdfPath path = parent.AppendChild(TfToken(name));
        if (path.IsEmpty()) fail_at(name_token, "cannot add prim \"" + name + "\" here");
        // A prim may be written once per place. Its child lists are stored when it closes, and a
        // second block would start new lists that replace them.
        if (data_.HasSpec(path)) fail_at(name_token, "duplicate prim " + path.GetString());
        // The spec must exist before its fields are stored and its metadata is read. The scope is
        // pushed last, after the '{', so that the loop in prim_tree starts with the body's first
        // item.
        data_.CreateSpec(path, SdfSpecType::Prim);
        append_child(parent, SdfChildrenKeys().PrimChildren, TfToken(name));
        store(path, SdfFieldKeys().Specifier, specifier);
        if (!type_name.empty()) store(path, SdfFieldKeys().TypeName, TfToken(type_name));
        if (is_punct('(')) metadata_block(path, Owner::Prim);
        expect_punct('{');
        open.push_back({Scope::Kind::Body, path, {}});
    }

    // Takes one string or a bracketed list, where a comma after the last name is allowed. Names
    // are kept in the order written, with any repeats.
    TfTokenVector name_list() {
        TfTokenVector out;
        if (peek().type == Tok::String) {
            out.emplace_back(next().value);
            return out;
        }
        expect_punct('[');
        while (!accept_punct(']')) {
            out.emplace_back(string_value("a name"));
            if (!accept_punct(',')) {
                expect_punct(']');
                break;
            }
        }
        return out;
    }

    void open_variant_set(const SdfPath& prim_path, std::vector<Scope>& open) {
        if (open.size() >= kMaxScopes) fail("prims nested too deeply");
        expect_ident("variantSet");
        const Token& name_token = peek();
        std::string set = string_value("a variant set name");
        SdfPath set_path = prim_path.AppendVariantSelection(set, "");
        if (set_path.IsEmpty()) fail_at(name_token, "bad variant set name \"" + set + "\"");
        // A prim may open the same set more than once. Later blocks add their variants to the
        // first spec, and the set is listed once as a child of the prim.
        if (!data_.HasSpec(set_path)) {
            data_.CreateSpec(set_path, SdfSpecType::VariantSet);
            append_child(prim_path, SdfChildrenKeys().VariantSetChildren, TfToken(set));
        }
        expect_punct('=');
        expect_punct('{');
        open.push_back({Scope::Kind::VariantSet, prim_path, std::move(set)});
    }

    // One variant of the variant set on top of `open`: its header, then its
    // body as a new scope.
    void open_variant(std::vector<Scope>& open) {
        if (open.size() >= kMaxScopes) fail("prims nested too deeply");
        // Both are copies for the same reason as in prim_tree: the push at the end may move the
        // entry they come from.
        const SdfPath prim_path = open.back().path;
        const std::string set = open.back().set;
        const Token& variant_token = peek();
        std::string variant = string_value("a variant name");
        SdfPath variant_path = prim_path.AppendVariantSelection(set, variant);
        if (variant_path.IsEmpty()) fail_at(variant_token, "bad variant name \"" + variant + "\"");
        if (data_.HasSpec(variant_path)) fail_at(variant_token, "duplicate variant \"" + variant + "\"");
        data_.CreateSpec(variant_path, SdfSpecType::Variant);
        // The variant is listed under the set's own path, the one with an empty selection, which
        // is where store_children_of looks for it when the prim closes.
        append_child(prim_path.AppendVariantSelection(set, ""), SdfChildrenKeys().VariantChildren, TfToken(variant));
        if (is_punct('(')) metadata_block(variant_path, Owner::Prim);
        expect_punct('{');
        open.push_back({Scope::Kind::Body, variant_path, {}});
    }

    // ---- properties ----
    static bool list_op_keyword(std::string_view word, SdfListOpType* type) {
        if (word == "add") *type = SdfListOpType::Added;
        else if (word == "delete") *type = SdfListOpType::Deleted;
        else if (word == "prepend") *type = SdfListOpType::Prepended;
        else if (word == "append") *type = SdfListOpType::Appended;
        else if (word == "reorder") *type = SdfListOpType::Ordered;
        else return false;
        return true;
    }

    SdfPath property_path(const SdfPath& prim_path, const Token& name_token) {
        std::string_view name = name_token.text;
        SdfPath path = prim_path.AppendProperty(TfToken(name));
        if (path.IsEmpty()) fail_at(name_token, "bad property name \"" + std::string(name) + "\"");
        return path;
    }

    // Several lines may speak of one property, such as "float x = 1" and then "float x.connect =
    // </A.y>". The first creates the spec and the child entry, and later ones find the spec and
    // add to it, provided they agree on attribute or relationship.
    void create_property(const SdfPath& prim_path, const SdfPath& path, SdfSpecType type, const Token& at) {
        SdfSpecType existing = data_.GetSpecType(path);
        if (existing == SdfSpecType::Unknown) {
            data_.CreateSpec(path, type);
            append_child(prim_path, SdfChildrenKeys().PropertyChildren, path.GetNameToken());
        } else if (existing != type) {
            fail_at(at, "property " + path.GetString() + " is declared both as an attribute and a relationship");
        }
    }

    // Reads one property line; returns the property's path.
    SdfPath property(const SdfPath& prim_path) {
        SdfListOpType op_type = SdfListOpType::Explicit;
        // The word counts as an edit only with another identifier after it, as in "prepend rel x".
        // op_type is then what the targets or connections are stored as, and it stays Explicit on
        // other lines.
        bool list_edit = peek().type == Tok::Ident && list_op_keyword(peek().text, &op_type) &&
                         peek(1).type == Tok::Ident;
        if (list_edit) next();
        bool custom = false;
        if (is_ident("custom")) {
            custom = true;
            next();
        }
        SdfVariability variability = SdfVariability::Varying;
        // Remembers whether a keyword was written, because the fallback depends on what follows: a
        // relationship without one is uniform and not varying.
        bool variability_given = false;
        if (is_ident("uniform") || is_ident("config")) {
            variability = SdfVariability::Uniform;
            variability_given = true;
            next();
        } else if (is_ident("varying")) {
            variability_given = true;
            next();
        }
        // Relative targets are resolved against the prim without its variant selections, so a
        // target written inside a variant names the same prim as one written outside it.
        const SdfPath anchor = prim_path.StripAllVariantSelections();
        if (is_ident("rel")) {
            next();
            const Token& name_token = peek();
            identifier("a relationship name");
            SdfPath path = property_path(prim_path, name_token);
            create_property(prim_path, path, SdfSpecType::Relationship, name_token);
            declare(path, custom, variability_given ? variability : SdfVariability::Uniform, list_edit);
            if (is_punct('.') && is_ident("default", 1)) {
                // The relationship's default target: its own field, which
                // composition does not read (it never changes the targets).
                next();
                next();
                expect_punct('=');
                const SdfPathVector targets = path_list(anchor);
                // This refuses None and an empty list too, so front() has an element to return.
                if (targets.size() != 1) fail("a relationship's default target is one path");
                store(path, SdfFieldKeys().Default, VtValue(targets.front()));
                if (is_punct('(')) metadata_block(path, Owner::Relationship);
                return path;
            }
            if (accept_punct('=')) {
                // The stored op is read back, given the new items for one kind of edit and stored
                // again. Starting from a fresh op would lose what an earlier line such as "prepend
                // rel x = ..." had put there.
                auto op = data_.GetAs<SdfPathListOp>(path, SdfFieldKeys().TargetPaths);
                op.SetItems(op_type, path_list(anchor));
                store(path, SdfFieldKeys().TargetPaths, op);
            } else if (list_edit) {
                fail("expected '=' after a list-edited relationship");
            }
            if (is_punct('(')) metadata_block(path, Owner::Relationship);
            return path;
        }
        // Attribute: type name, optional [], name, optional .connect/.timeSamples
        const Token& type_token = peek();
        std::string type_name(identifier("a property type or 'rel'"));
        // The lexer gives the brackets as two tokens, so they are joined to the type's name here
        // to look up the array type. Looking at both leaves a lone '[' to fail as a bad attribute
        // name.
        if (is_punct('[') && is_punct(']', 1)) {
            next();
            next();
            type_name += "[]";
        }
        SdfValueTypeName type = SdfValueTypeName::Find(type_name);
        if (!type) fail_at(type_token, "unknown value type '" + type_name + "'");
        const Token& name_token = peek();
        identifier("an attribute name");
        SdfPath path = property_path(prim_path, name_token);
        create_property(prim_path, path, SdfSpecType::Attribute, name_token);
        // A second declaration ("float x.connect") must agree with the first:
        // a value read under one type and kept under another never writes back.
        TfToken declared = data_.GetAs<TfToken>(path, SdfFieldKeys().TypeName);
        // The looked-up types are compared and not their spellings. On the first declaration there
        // is no stored name yet, and the check is skipped.
        if (!declared.IsEmpty() && SdfValueTypeName::Find(declared.GetString()) != type)
            fail_at(type_token, "attribute " + path.GetString() + " declared as both '" + declared.GetString() + "' and '" +
                                    type.GetAsToken().GetString() + "'");
        store(path, SdfFieldKeys().TypeName, type.GetAsToken());
        declare(path, custom, variability, list_edit);
        std::string_view suffix;
        if (is_punct('.')) {
            next();
            suffix = identifier("'connect' or 'timeSamples'");
            if (suffix != "connect" && suffix != "timeSamples") fail_at(peek(), "unknown attribute suffix '" + std::string(suffix) + "'");
        }
        // Only now is it known whether the line is a connection, so the error goes back to the
        // type's token. Without the check, "prepend float x = 1" would be taken as a plain
        // assignment.
        if (list_edit && suffix != "connect") fail_at(type_token, "list editing applies only to connections");
        if (suffix == "connect") {
            expect_punct('=');
            auto op = data_.GetAs<SdfPathListOp>(path, SdfFieldKeys().ConnectionPaths);
            op.SetItems(op_type, path_list(anchor));
            store(path, SdfFieldKeys().ConnectionPaths, op);
        } else if (suffix == "timeSamples") {
            expect_punct('=');
            store(path, SdfFieldKeys().TimeSamples, time_samples(type));
        } else if (accept_punct('=')) {
            // A line with neither suffix nor '=' is just a declaration: the spec and its type are
            // kept, without a default.
            store(path, SdfFieldKeys().Default, typed_value_or_none(type));
        }
        if (is_punct('(')) metadata_block(path, Owner::Attribute);
        return path;
    }

    // "custom" and "variability" are stored only where they differ from the
    // fallback (not custom; varying attributes, uniform relationships), so
    // layers read from any format or writer compare equal. A list-edit line
    // ("add rel x = ...") does not redeclare them.
    void declare(const SdfPath& path, bool custom, SdfVariability variability, bool list_edit) {
        if (list_edit) return;
        if (custom) store(path, SdfFieldKeys().Custom, true);
        SdfVariability fallback = data_.GetSpecType(path) == SdfSpecType::Relationship ? SdfVariability::Uniform
                                                                                        : SdfVariability::Varying;
        if (variability != fallback) store(path, SdfFieldKeys().Variability, variability);
    }

    // Takes None, one path, or a bracketed list in which a trailing comma is allowed. None gives
    // an empty list, so "rel x = None" stores an explicit list with no targets.
    SdfPathVector path_list(const SdfPath& anchor) {
        SdfPathVector out;
        if (is_ident("None")) {
            next();
            return out;
        }
        if (peek().type == Tok::Path) {
            out.push_back(path_token(anchor));
            return out;
        }
        expect_punct('[');
        while (!accept_punct(']')) {
            out.push_back(path_token(anchor));
            if (!accept_punct(',')) {
                expect_punct(']');
                break;
            }
        }
        return out;
    }

    SdfTimeSampleMap time_samples(const SdfValueTypeName& type) {
        // Collected in file order and sorted once, so times in any order
        // cost n log n (a later sample at one time replaces an earlier one).
        std::vector<SdfTimeSampleMap::value_type> out;
        expect_punct('{');
        while (!accept_punct('}')) {
            double time = number_as_double();
            expect_punct(':');
            // None is allowed for a single time and blocks the value there, while the other
            // samples keep theirs.
            out.emplace_back(time, typed_value_or_none(type));
            if (!accept_punct(',')) {
                expect_punct('}');
                break;
            }
        }
        return SdfTimeSampleMap(std::move(out));
    }

    // ---- typed values ----
    VtValue typed_value_or_none(const SdfValueTypeName& type) {
        if (is_ident("None")) {
            next();
            return SdfValueBlock();
        }
        return typed_value(type);
    }

    VtValue typed_value(const SdfValueTypeName& type) {
        VtValue out;
        // Refused before the visit, so no value is read for an opaque type.
        if (type.GetKind() == SdfValueKind::Opaque) fail("opaque attributes cannot have values");
        // Turns the run-time kind into a compile-time type: the lambda is compiled once per kind,
        // and `T` is the element type for arrays as well as for single values.
        SdfVisitKind(type.GetKind(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            if (type.IsArray()) {
                VtArray<T> array;
                expect_punct('[');
                if constexpr (FastNumeric<T>::value) {
                    // The lexer may read on by itself only while the ring holds nothing past the
                    // '['. If a later token were already lexed, the cursor would stand behind it
                    // and that element would be lost. When that is so, the loop below reads the
                    // same form token by token. After the fast path the ring is still empty, so
                    // the next peek goes on behind the ']'.
                    if (nothing_buffered()) {
                        lexer_.numeric_array(array);
                        out = std::move(array);
                        return;
                    }
                }
                while (!accept_punct(']')) {
                    array.push_back(scalar<T>());
                    if (!accept_punct(',')) {
                        expect_punct(']');
                        break;
                    }
                }
                out = std::move(array);
            } else {
                out = scalar<T>();
            }
        });
        return out;
    }

    // The token-based counterpart of number_value for floating point. Signed infinities come as
    // Number tokens and go through text_to_double, while the bare words come as identifiers and
    // are caught first.
    double number_as_double() {
        const Token& t = peek();
        std::string_view text = t.text;
        if (t.type == Tok::Ident && (text == "inf" || text == "nan")) {
            next();
            return text == "inf" ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        }
        if (t.type != Tok::Number) fail("expected a number, found " + describe(t));
        next();
        double value = 0;
        if (!text_to_double(text, value)) fail_at(t, "bad number '" + std::string(t.text) + "'");
        return value;
    }

    // Accepts what text_to_integer does, so 2.0 is good for an int and 2.5 is not. Since the token
    // is already taken when the conversion runs, the error is tied to `t` and not to the current
    // token.
    template <class I>
    I integer() {
        const Token& t = peek();
        if (t.type != Tok::Number) fail("expected an integer, found " + describe(t));
        next();
        I value{};
        if (!text_to_integer(t.text, value)) fail_at(t, "bad integer '" + std::string(t.text) + "'");
        return value;
    }

    // Reads one value of T from tokens, with the form chosen at compile time. The order of the
    // last three branches matters: the final one takes whatever is left to be a vector, so
    // matrices, which have a `dimension` too, and quaternions must be picked out before it.
    template <class T>
    T scalar() {
        if constexpr (std::is_same_v<T, bool>) {
            if (is_ident("true") || is_ident("True")) return next(), true;
            if (is_ident("false") || is_ident("False")) return next(), false;
            // A number works as a bool as well: zero is false and anything else, negative or not,
            // is true.
            return integer<long long>() != 0;
        } else if constexpr (std::is_same_v<T, unsigned char>) {
            return static_cast<unsigned char>(integer<unsigned>() & 0xff);
        } else if constexpr (std::is_integral_v<T>) {
            return integer<T>();
        } else if constexpr (std::is_same_v<T, GfHalf>) {
            return GfHalf(float(number_as_double()));
        } else if constexpr (std::is_floating_point_v<T>) {
            return T(number_as_double());
        } else if constexpr (std::is_same_v<T, SdfTimeCode>) {
            return SdfTimeCode(number_as_double());
        } else if constexpr (std::is_same_v<T, std::string>) {
            return string_value("a string");
        } else if constexpr (std::is_same_v<T, TfToken>) {
            return TfToken(string_value("a token"));
        } else if constexpr (std::is_same_v<T, SdfPathExpression>) {
            return SdfPathExpression{string_value("a path expression")};
        } else if constexpr (std::is_same_v<T, SdfAssetPath>) {
            if (peek().type != Tok::Asset) fail("expected an asset path, found " + describe(peek()));
            return SdfAssetPath(next().value);
        } else if constexpr (std::is_same_v<T, SdfOpaqueValue>) {
            fail("opaque values cannot be written");
        } else if constexpr (requires { T::dimension; typename T::ScalarType; T::Identity(); }) {
            // A matrix is written as rows inside one outer pair: ((1, 0), (0, 1)) for dimension 2.
            // Exactly `dimension` rows and columns are required.
            T m;
            enter();
            expect_punct('(');
            for (std::size_t r = 0; r < T::dimension; ++r) {
                if (r) expect_punct(',');
                expect_punct('(');
                for (std::size_t c = 0; c < T::dimension; ++c) {
                    if (c) expect_punct(',');
                    m[r][c] = number_as_double();
                }
                expect_punct(')');
            }
            // A comma after the last row is accepted, while one after the last number of a row is
            // not.
            accept_punct(',');
            expect_punct(')');
            leave();
            return m;
        } else if constexpr (requires { T::GetIdentity(); }) {
            using S = typename T::ScalarType;
            expect_punct('(');
            S values[4];
            // Exactly four numbers, handed to the constructor in the order written.
            for (int i = 0; i < 4; ++i) {
                if (i) expect_punct(',');
                values[i] = S(float_like<S>());
            }
            expect_punct(')');
            return T(values[0], values[1], values[2], values[3]);
        } else {
            using S = typename T::ScalarType;
            T v;
            expect_punct('(');
            for (std::size_t i = 0; i < T::dimension; ++i) {
                if (i) expect_punct(',');
                // Integer vectors are read with the integer rules, so a fraction is an error here
                // and is not cut off.
                if constexpr (std::is_integral_v<S>) v[i] = integer<S>();
                else v[i] = S(float_like<S>());
            }
            expect_punct(')');
            return v;
        }
    }

    template <class S>
    auto float_like() {
        // A half is made from a float, so the double is narrowed to float first and the caller
        // does the last step.
        if constexpr (std::is_same_v<S, GfHalf>) return float(number_as_double());
        else return S(number_as_double());
    }

    // ---- metadata ----
    void metadata_block(const SdfPath& path, Owner owner) {
        expect_punct('(');
        while (!accept_punct(')')) {
            // Tested on its own so that a missing ')' is named as such. Without this the end of
            // the file would be reported as a missing metadata name.
            if (peek().type == Tok::End) fail("missing ')' at end of metadata");
            if (peek().type == Tok::String) {
                // A bare string is the comment; "doc = ..." is the documentation.
                std::string text = next().value;
                store(path, SdfFieldKeys().Comment, text);
            } else {
                metadata_entry(path, owner);
            }
            accept_punct(';');
        }
    }

    void metadata_entry(const SdfPath& path, Owner owner) {
        SdfListOpType op_type = SdfListOpType::Explicit;
        // Three tokens are needed to tell an edit from a key that is spelled like one: "prepend
        // apiSchemas = ..." is an edit, while in "add = 3" the word is the key itself.
        bool list_edit = peek().type == Tok::Ident && list_op_keyword(peek().text, &op_type) && peek(1).type == Tok::Ident &&
                         is_punct('=', 2);
        if (list_edit) next();
        const Token& key_token = peek();
        // The view stays good while the value is read, because it points into the source and not
        // into the ring. The errors below depend on that.
        std::string_view key = identifier("a metadata name");
        expect_punct('=');
        // For a property this is the path of its prim, so relative paths in metadata are resolved
        // from the prim in either case.
        const SdfPath anchor = path.GetPrimPath().StripAllVariantSelections();

        // Both layer cases come before the table. subLayers fills two fields at once, and
        // relocates goes to another field here than on a prim, with an empty anchor, so its
        // relative paths are kept as written.
        if (owner == Owner::Layer && key == "subLayers") {
            sublayers(path);
            return;
        }
        if (owner == Owner::Layer && key == "relocates") {
            store(path, SdfFieldKeys().LayerRelocates, relocates(SdfPath()));
            return;
        }
        const auto& fields = metadata_fields();
        auto it = fields.find(key);
        if (it == fields.end()) {
            if (list_edit) fail_at(key_token, "'" + std::string(key) + "' is not a list-editable field");
            // A key that is not in the table is kept under its own name rather than refused, with
            // a type guessed from the way the value is written.
            store(path, TfToken(key), generic_value());
            return;
        }
        TfToken field(it->second.first);
        MetaType type = it->second.second;
        // Called by each kind that has no list form, so that "add kind = ..." is refused and the
        // keyword is not silently ignored.
        auto require_plain = [&] {
            if (list_edit) fail_at(key_token, "'" + std::string(key) + "' is not a list-editable field");
        };
        switch (type) {
            case MetaType::Bool: require_plain(); store(path, field, scalar<bool>()); return;
            case MetaType::Int: require_plain(); store(path, field, integer<int>()); return;
            case MetaType::Double: require_plain(); store(path, field, number_as_double()); return;
            case MetaType::String: require_plain(); store(path, field, string_value("a string")); return;
            case MetaType::Token:
                require_plain();
                // A token may be written bare or as a string, so upAxis = Y and upAxis = "Y" store
                // the same value.
                if (peek().type == Tok::Ident) store(path, field, TfToken(next().text));
                else store(path, field, TfToken(string_value("a token")));
                return;
            case MetaType::Asset: require_plain(); store(path, field, scalar<SdfAssetPath>()); return;
            case MetaType::Dictionary: require_plain(); store(path, field, dictionary()); return;
            case MetaType::Permission: {
                require_plain();
                std::string_view word = identifier("'public' or 'private'");
                if (word != "public" && word != "private") fail_at(key_token, "permission must be public or private");
                store(path, field, word == "private" ? SdfPermission::Private : SdfPermission::Public);
                return;
            }
            case MetaType::TokenArray: {
                require_plain();
                store(path, field, typed_value(SdfValueTypeName::Find("token[]")));
                return;
            }
            case MetaType::AssetArray: {
                require_plain();
                store(path, field, typed_value(SdfValueTypeName::Find("asset[]")));
                return;
            }
            case MetaType::TokenListOp: {
                // Each list kind works like this one: take the stored op, set the items for this
                // line's kind of edit and store the result. A prepend line and an append line for
                // one key thus end up in one op.
                auto op = data_.GetAs<SdfTokenListOp>(path, field);
                TfTokenVector items;
                for (auto& s : string_items()) items.emplace_back(s);
                op.SetItems(op_type, items);
                store(path, field, op);
                return;
            }
            case MetaType::StringListOp: {
                auto op = data_.GetAs<SdfStringListOp>(path, field);
                op.SetItems(op_type, string_items());
                store(path, field, op);
                return;
            }
            case MetaType::Int64ListOp: {
                auto op = data_.GetAs<SdfInt64ListOp>(path, field);
                std::vector<std::int64_t> items;
                // As with the other lists, None gives no items and a single value needs no
                // brackets. In the middle branch the failed accept_punct has consumed nothing, so
                // integer() still sees the number.
                if (is_ident("None")) {
                    next();
                } else if (!accept_punct('[')) {
                    items.push_back(integer<std::int64_t>());
                } else {
                    while (!accept_punct(']')) {
                        items.push_back(integer<std::int64_t>());
                        if (!accept_punct(',')) {
                            expect_punct(']');
                            break;
                        }
                    }
                }
                op.SetItems(op_type, items);
                store(path, field, op);
                return;
            }
            case MetaType::PathListOp: {
                auto op = data_.GetAs<SdfPathListOp>(path, field);
                op.SetItems(op_type, path_list(anchor));
                store(path, field, op);
                return;
            }
            case MetaType::ReferenceListOp: {
                auto op = data_.GetAs<SdfReferenceListOp>(path, field);
                op.SetItems(op_type, arcs<SdfReference>(anchor));
                store(path, field, op);
                return;
            }
            case MetaType::PayloadListOp: {
                auto op = data_.GetAs<SdfPayloadListOp>(path, field);
                op.SetItems(op_type, arcs<SdfPayload>(anchor));
                store(path, field, op);
                return;
            }
            case MetaType::VariantSelection: {
                require_plain();
                SdfVariantSelectionMap map;
                expect_punct('{');
                // Entries look like string shape = "big", where the set's name may be quoted or
                // bare. If a set is named twice, the later choice replaces the earlier one.
                while (!accept_punct('}')) {
                    expect_ident("string");
                    std::string set = peek().type == Tok::String ? next().value : std::string(identifier("a variant set name"));
                    expect_punct('=');
                    map[set] = string_value("a variant name");
                    accept_punct(';');
                }
                store(path, field, map);
                return;
            }
            case MetaType::Relocates:
                require_plain();
                store(path, field, relocates(anchor));
                return;
            case MetaType::Unknown:
                store(path, field, generic_value());
                return;
        }
    }

    // The same form as name_list, but None is accepted as well and the names stay plain strings.
    std::vector<std::string> string_items() {
        std::vector<std::string> out;
        if (is_ident("None")) {
            next();
            return out;
        }
        if (peek().type == Tok::String) {
            out.push_back(next().value);
            return out;
        }
        expect_punct('[');
        while (!accept_punct(']')) {
            out.push_back(string_value("a name"));
            if (!accept_punct(',')) {
                expect_punct(']');
                break;
            }
        }
        return out;
    }

    // Reads "(offset = 10; scale = 2)" in any order, and whatever is not written keeps the value
    // `offset` came in with. customData is accepted only when the caller passes a place for it,
    // which references do and payloads and sublayers do not.
    void layer_offset(SdfLayerOffset& offset, VtDictionary* custom_data) {
        expect_punct('(');
        while (!accept_punct(')')) {
            std::string_view key = identifier("'offset' or 'scale'");
            expect_punct('=');
            if (key == "offset") offset.offset = number_as_double();
            else if (key == "scale") offset.scale = number_as_double();
            else if (key == "customData" && custom_data) *custom_data = dictionary();
            else fail("unknown layer offset field '" + std::string(key) + "'");
            accept_punct(';');
        }
    }

    // Reads references or payloads, which are written alike. An entry is an asset path, a prim
    // path, or both together as in @a.usda@</A>, with an optional offset block behind it.
    template <class Arc>
    std::vector<Arc> arcs(const SdfPath& anchor) {
        std::vector<Arc> out;
        if (is_ident("None")) {
            next();
            return out;
        }
        auto one = [&] {
            Arc arc;
            if (peek().type == Tok::Asset) arc.assetPath = next().value;
            if (peek().type == Tok::Path) {
                // The anchor is used only when there is no asset path, since the prim is then in
                // this layer. With an asset the path belongs to another layer, where this prim's
                // position means nothing, so it is kept as written.
                SdfPath prim = path_token(arc.assetPath.empty() ? anchor : SdfPath());
                arc.primPath = prim;
            } else if (arc.assetPath.empty()) {
                fail("expected an asset path or a prim path, found " + describe(peek()));
            }
            if (is_punct('(')) {
                if constexpr (std::is_same_v<Arc, SdfReference>) layer_offset(arc.layerOffset, &arc.customData);
                else layer_offset(arc.layerOffset, nullptr);
            }
            out.push_back(std::move(arc));
        };
        if (!is_punct('[')) {
            one();
            return out;
        }
        next();
        while (!accept_punct(']')) {
            one();
            if (!accept_punct(',')) {
                expect_punct(']');
                break;
            }
        }
        return out;
    }

    void sublayers(const SdfPath& root) {
        SdfStringVector paths;
        SdfLayerOffsetVector offsets;
        expect_punct('[');
        while (!accept_punct(']')) {
            if (peek().type != Tok::Asset) fail("expected a sublayer asset path, found " + describe(peek()));
            paths.push_back(next().value);
            SdfLayerOffset offset;
            if (is_punct('(')) layer_offset(offset, nullptr);
            // An offset is added for every path, written or not, so that the two lists have the
            // same length and an index means the same sublayer in both.
            offsets.push_back(offset);
            if (!accept_punct(',')) {
                expect_punct(']');
                break;
            }
        }
        store(root, SdfFieldKeys().SubLayers, paths);
        store(root, SdfFieldKeys().SubLayerOffsets, offsets);
    }

    // Reads "{ <from>: <to>, ... }" and keeps the pairs in file order. Both sides use the same
    // anchor.
    SdfRelocates relocates(const SdfPath& anchor) {
        SdfRelocates out;
        expect_punct('{');
        while (!accept_punct('}')) {
            SdfPath from = path_token(anchor);
            expect_punct(':');
            SdfPath to = path_token(anchor);
            out.emplace_back(from, to);
            if (!accept_punct(',')) {
                expect_punct('}');
                break;
            }
        }
        return out;
    }

    // Entries have the form "type key = value" with an optional ';'. The word "dictionary" in
    // place of a type makes the reader call itself, which is the reason for counting the depth
    // here.
    VtDictionary dictionary() {
        // Collected, then sorted once: keys may come in any order.
        std::vector<VtDictionary::value_type> out;
        enter();
        expect_punct('{');
        while (!accept_punct('}')) {
            const Token& type_token = peek();
            std::string type_name(identifier("a value type"));
            if (is_punct('[') && is_punct(']', 1)) {
                next();
                next();
                type_name += "[]";
            }
            // A quoted key may hold characters that an identifier cannot, and a bare one is taken
            // as it stands. Both end up as the same kind of string.
            std::string key = peek().type == Tok::String ? next().value : std::string(identifier("a dictionary key"));
            expect_punct('=');
            if (type_name == "dictionary") {
                VtDictionary inner = dictionary();
                out.emplace_back(std::move(key), VtValue(std::move(inner)));
            } else {
                SdfValueTypeName type = SdfValueTypeName::Find(type_name);
                if (!type) fail_at(type_token, "unknown value type '" + type_name + "'");
                // Values inside a dictionary follow the same rules as attribute values, including
                // None for a block.
                VtValue value = typed_value_or_none(type);
                out.emplace_back(std::move(key), std::move(value));
            }
            accept_punct(';');
        }
        leave();
        return VtDictionary(std::move(out));
    }

    // A value for a field this reader has no type for: its type follows its form.
    VtValue generic_value() {
        const Token& t = peek();
        switch (t.type) {
            case Tok::String: return next().value;
            case Tok::Asset: return SdfAssetPath(next().value);
            case Tok::Path: return path_token(SdfPath());
            case Tok::Number: {
                std::string_view text = t.text;
                // The letters and the dot tell a floating-point number from an integer: "12" has
                // none of them, while "1.5", "1e3" and "-inf" each have one and are read as
                // doubles.
                if (text.find_first_of(".eEin") == std::string_view::npos) {
                    try {
                        return VtValue(integer<std::int64_t>());
                    } catch (const Error&) {
                        return VtValue(number_as_double());
                    }
                }
                return number_as_double();
            }
            case Tok::Ident:
                if (t.text == "true" || t.text == "false") return next().text == "true";
                if (t.text == "None") return next(), VtValue(SdfValueBlock());
                if (t.text == "inf" || t.text == "nan") return number_as_double();
                // Any other bare word is kept as a token, so the key needs no entry in the table
                // to take a name as its value.
                return TfToken(next().text);
            case Tok::Punct:
                if (t.punct == '{') return dictionary();
                if (t.punct == '[' || t.punct == '(') {
                    enter();
                    // The closing bracket is worked out before the items are read, because `t`
                    // refers to a ring slot that a long list would fill with other tokens.
                    char close = t.punct == '[' ? ']' : ')';
                    next();
                    std::vector<VtValue> items;
                    while (!accept_punct(close)) {
                        items.push_back(generic_value());
                        if (!accept_punct(',')) {
                            expect_punct(close);
                            break;
                        }
                    }
                    leave();
                    return homogeneous(items);
                }
                break;
            default:
                break;
        }
        fail("expected a value, found " + describe(t));
    }

    // Turns a list read item by item into one typed array, using the first element type that fits
    // all of its items.
    static VtValue homogeneous(const std::vector<VtValue>& items) {
        auto all = [&](auto pred) { return std::all_of(items.begin(), items.end(), pred); };
        if (all([](const VtValue& v) { return v.IsHolding<std::string>(); })) {
            VtArray<std::string> out;
            for (const auto& v : items) out.push_back(v.UncheckedGet<std::string>());
            return out;
        }
        if (all([](const VtValue& v) { return v.IsHolding<TfToken>(); })) {
            VtArray<TfToken> out;
            for (const auto& v : items) out.push_back(v.UncheckedGet<TfToken>());
            return out;
        }
        // Integers and doubles may be mixed, and the result is an array of doubles either way:
        // both [1, 2] and [1, 2.5] start with 1.0.
        if (all([](const VtValue& v) { return v.IsHolding<std::int64_t>() || v.IsHolding<double>(); })) {
            VtArray<double> out;
            for (const auto& v : items)
                out.push_back(v.IsHolding<double>() ? v.UncheckedGet<double>() : double(v.UncheckedGet<std::int64_t>()));
            return out;
        }
        if (all([](const VtValue& v) { return v.IsHolding<SdfPath>(); })) {
            SdfPathVector out;
            for (const auto& v : items) out.push_back(v.UncheckedGet<SdfPath>());
            return out;
        }
        return items.empty() ? VtValue(VtArray<double>()) : VtValue(std::string("<unsupported value>"));
    }

    // Must stay well above the furthest look ahead, because names and types kept for error
    // messages also live in the ring until their slot comes round again.
    static constexpr std::size_t kRing = 16;
    Lexer& lexer_;
    mutable Token ring_[kRing];
    mutable std::size_t lexed_ = 0;  // tokens lexed so far
    mutable bool ended_ = false;
    // Counts up without wrapping and becomes a slot only through the remainder by kRing. It is
    // never greater than `lexed_`.
    std::size_t at_ = 0;  // the current token's number
    const std::string& name_;
    SdfLayerData& data_;
    // How many dictionaries, bracketed lists and matrices are open right now. enter and leave keep
    // it.
    int depth_ = 0;
    struct OwnerHash {
        std::size_t operator()(const std::pair<SdfPath, TfToken>& o) const { return o.first.Hash() * 31 + o.second.Hash(); }
    };
    // Child lists still growing, keyed by owner path and field. An entry goes when its owner
    // closes, so the map holds the lists of what is open and not of the whole layer.
    std::unordered_map<std::pair<SdfPath, TfToken>, TfTokenVector, OwnerHash> children_;
    // Both sharers live as long as the parser, so sharing reaches over the whole of one layer.
    SdfValueSharer sharer_;
    SdfFieldListSharer field_list_sharer_;

    // A property's line or a prim's block has ended: its list is complete
    // but for rare later lines (a ".connect" after the declaration), which
    // give it its own block again.
    void share_fields(const SdfPath& path) {
        // A path without a spec gives null here, and there is nothing to share.
        if (SdfFieldList* fields = data_.GetFieldsForEdit(path)) field_list_sharer_.Share(*fields);
    }

    // Every field the reader sets goes through here, so repeated values
    // share one block.
    void store(const SdfPath& path, const TfToken& field, VtValue value) {
        // Sharing has to come first, because the value is moved into the layer on the next line.
        sharer_.Share(value);
        data_.Set(path, field, std::move(value));
    }
};

}  // namespace

namespace {

void check_header(std::string_view text, const std::string& name) {
    // The header line names the format and its version.
    if (text.substr(0, 6) != "#usda ") {
        throw std::runtime_error(name + ":1:1: not a usda file (the first line must be \"#usda 1.0\")");
    }
    std::size_t eol = text.find('\n');
    // The test above has already matched six characters without a line break, so `eol` is at least
    // 6 and the subtraction cannot wrap. A file that is just the header line has no '\n', and the
    // rest of the text is taken.
    std::string_view header = text.substr(6, eol == std::string_view::npos ? std::string_view::npos : eol - 6);
    while (!header.empty() && (header.back() == '\r' || header.back() == ' ')) header.remove_suffix(1);
    // The version is judged by its first character, so "1.0" passes and "2.0" does not.
    if (header.empty() || header[0] != '1') {
        throw std::runtime_error(name + ":1:7: unsupported usda version \"" + std::string(header) + "\"");
    }
}

// Runs the parser and lets a syntax error out as a plain runtime_error with the same message,
// since callers cannot name the internal type. Fields are written while the text is read, so after
// an exception `out` holds the part that came before the error.
void read_layer(Lexer& lexer, const std::string& name, SdfLayerData& out) {
    try {
        Parser parser(lexer, name, out);
        parser.layer();
    } catch (const Error& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace

// Reads a layer that is already in memory. The text is looked at in place, so it must stay
// unchanged until the call returns.
void SdfReadTextLayer(std::string_view text, const std::string& name, SdfLayerData& out) {
    check_header(text, name);
    Lexer lexer(text, name);
    read_layer(lexer, name, out);
}

// The same reading over a mapped file, with pages given back along the way. A smaller window keeps
// less of the file in memory, and the layer that results does not depend on it.
void SdfReadTextLayer(ArMappedFile& file, const std::string& name, SdfLayerData& out, std::size_t window) {
    check_header(file.bytes(), name);
    Lexer lexer(file, window, name);
    read_layer(lexer, name, out);
}

// Unlike the layer readers, this reports bad text by returning nullopt and filling `error_out`
// when there is one. On success `error_out` is left as it was. A blocked value, written None, is a
// success and comes back as an SdfValueBlock.
std::optional<VtValue> SdfParseValueText(const SdfValueTypeName& type, std::string_view text, std::string* error_out) {
    if (!type) {
        if (error_out) *error_out = "unknown value type";
        return std::nullopt;
    }
    // Stands in for the file name in messages: reading "1 2" as an int gives "<value>:1:3:
    // unexpected '2' after the value". The lexer and the parser keep references to it, so it has
    // to outlive both.
    static const std::string name = "<value>";
    try {
        // The parser needs a layer to write to, but lone_value stores nothing in it.
        SdfLayerData unused;
        Lexer lexer(text, name);
        Parser parser(lexer, name, unused);
        return parser.lone_value(type);
    } catch (const Error& e) {
        if (error_out) *error_out = e.what();
        return std::nullopt;
    }
}

}  // namespace tovel::usd
