/*
 * Turns values into the text the .usda format uses, appending to a caller's string so that nested
 * values build up in one buffer. SdfAppendValueText is the centre: it asks SdfTextTypeOf for the
 * value's kind, then hands the value to an append_scalar overload or to the list, list op or
 * dictionary writer, and nested values come back through it. The kind is found by classify, a slow
 * search whose answer is cached per thread. The kind decides which C++ type is read unchecked, so
 * classify and the switch must stay in step.
 */
#include "libs/usd/sdf/value_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/tf/unicode.hpp"

namespace tovel::usd {

namespace {

// Room for any number's text: 17 significant digits, sign, point, and up to
// 20 zeros of the plain layout.
constexpr std::size_t kNumberChars = 64;

// The caller must have room for the text at `p`. No terminating null is written, so the returned
// end is the only mark of where the text stops.
char* copy_text(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Writes the shortest digits that read back to the same value at `p` and
// returns the text's end, laid out as the text format does: plain decimals
// from 1e-6 up to 1e21 ("0.000001", "1000000"), an exponent outside that
// ("1e-7", "1.5e+21").
template <class F>
char* write_floating(char* p, F value) {
    // The special values go first because the steps below, such as the cast to an integer, need a
    // finite number. The sign of a NaN is not written.
    if (std::isnan(value)) return copy_text(p, "nan");
    if (std::isinf(value)) return copy_text(p, value < 0 ? "-inf" : "inf");
    // Zero is kept apart from the other whole numbers because the integer cast below would turn -0
    // into 0.
    if (value == 0) return copy_text(p, std::signbit(value) ? "-0" : "0");
    // Whole numbers below 2^24 (float) or 2^53 (double) sit at most one
    // unit apart, so their shortest digits are their own: written as
    // integers without the search (scales, indices, colors of 0 and 1).
    constexpr F kExactWhole = F(std::uint64_t(1) << std::numeric_limits<F>::digits);
    // The bound also keeps the cast to int64 in range. 1000000.0 leaves here as "1000000", where
    // the shortest form of to_chars would be "1e+06".
    if (std::abs(value) < kExactWhole && value == std::trunc(value))
        return std::to_chars(p, p + kNumberChars, static_cast<std::int64_t>(value)).ptr;
    char buffer[kNumberChars];
    // The shortest form is already the layout wanted unless it has an exponent.
    auto plain = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Without a format argument to_chars picks the shorter of the plain and exponent forms, and
    // the plain one on a tie. So 0.001 passes here, while 0.0001 comes back as "1e-04" and is laid
    // out again below. The size test catches ties past 1e21, where a 22-digit whole number is as
    // long as its exponent form with 17 digits.
    if (std::find(buffer, plain.ptr, 'e') == plain.ptr && std::abs(value) < F(1e21))
        return copy_text(p, std::string_view(buffer, std::size_t(plain.ptr - buffer)));
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* text = buffer;
    // The sign goes straight to the output, so `digits` holds digits only and the zero counts
    // below need not allow for it.
    if (*text == '-') {
        *p++ = '-';
        ++text;
    }
    // The cast gives std::find two iterators of one type, since result.ptr is a plain char*.
    const char* e = std::find(text, static_cast<const char*>(result.ptr), 'e');
    char digits[kNumberChars];
    int count = 0;
    // Dropping the point leaves the bare digits: "1.25e-05" gives "125" with a count of 3, and the
    // exponent is read as -5 below.
    for (const char* c = text; c != e; ++c)
        if (*c != '.') digits[count++] = *c;
    // "e-07", "e+21": a sign, then at least two digits.
    bool negative = e[1] == '-';
    int exponent = 0;
    for (const char* c = e + 2; c != result.ptr; ++c) exponent = exponent * 10 + (*c - '0');
    if (negative) exponent = -exponent;
    if (exponent >= -6 && exponent < 21) {
        // The first digit stands -exponent places after the point, so one zero fewer goes before
        // it: 1.25e-05 becomes "0.", four zeros and "125", that is "0.0000125".
        if (exponent < 0) {
            p = copy_text(p, "0.");
            p = std::fill_n(p, -exponent - 1, '0');
            return std::copy_n(digits, count, p);
        }
        // The digits end at or before the point, so the number is whole and zeros fill it up: 1e20
        // has one digit and exponent 20, which adds 20 zeros.
        if (exponent + 1 >= count) {
            p = std::copy_n(digits, count, p);
            return std::fill_n(p, exponent + 1 - count, '0');
        }
        // The point falls inside the digits: exponent + 1 of them stand before it and the rest
        // after it.
        p = std::copy_n(digits, exponent + 1, p);
        *p++ = '.';
        return std::copy_n(digits + exponent + 1, count - exponent - 1, p);
    }
    *p++ = digits[0];
    // A lone digit gets no point, so the result is "1e-7" and not "1.e-7".
    if (count > 1) {
        *p++ = '.';
        p = std::copy_n(digits + 1, count - 1, p);
    }
    p = copy_text(p, negative ? "e-" : "e+");
    // Writing the exponent as an integer drops the padding zero of to_chars ("e-07" becomes
    // "e-7"). A double's exponent has at most three digits, so eight characters are enough.
    return std::to_chars(p, p + 8, negative ? -exponent : exponent).ptr;
}

template <class F>
void append_floating(std::string& out, F value) {
    char buffer[kNumberChars];
    out.append(buffer, write_floating(buffer, value));
}

template <class I>
void append_integer(std::string& out, I value) {
    // The longest 64-bit integers take 20 characters, as -9223372036854775808 does.
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Each append_scalar overload writes one item without separators; the tuple, list and arc writers
// add those. A type that gets a value type name needs an overload, because SdfAppendValueText
// instantiates both the scalar and the array writer for it.
void append_scalar(std::string& out, bool v) { out += v ? '1' : '0'; }
// Written as a number: the byte 65 gives "65", not "A".
void append_scalar(std::string& out, unsigned char v) { append_integer(out, unsigned(v)); }
void append_scalar(std::string& out, int v) { append_integer(out, v); }
void append_scalar(std::string& out, unsigned v) { append_integer(out, v); }
void append_scalar(std::string& out, long v) { append_integer(out, v); }
void append_scalar(std::string& out, unsigned long v) { append_integer(out, v); }
// The fewest significant digits that read back (through float) to the same half.
void append_scalar(std::string& out, GfHalf v) {
    float f = float(v);
    if (std::isnan(f) || std::isinf(f)) return append_floating(out, f);
    // The half nearest 0.1 is 0.0999755859375 as a float. One digit gives "0.1", which rounds back
    // to the same half, so the loop stops there, and "0.1" wins over the longer digits of the
    // float. Nine digits reproduce any float, so more would add nothing.
    for (int digits = 1; digits <= 9; ++digits) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::general, digits);
        float back = 0;
        std::from_chars(buffer, result.ptr, back);
        // Comparing bits instead of values keeps -0 apart from 0.
        if (GfHalf::FromFloat(back) == v.Bits()) {
            // "65504" reads better than "6.55e+04"; take the shorter.
            char plain[kNumberChars];
            char* plain_end = write_floating(plain, f);
            if (plain_end - plain <= result.ptr - buffer) out.append(plain, plain_end);
            else out.append(buffer, result.ptr);
            return;
        }
    }
    append_floating(out, f);
}
void append_scalar(std::string& out, float v) { append_floating(out, v); }
void append_scalar(std::string& out, double v) { append_floating(out, v); }
// Only the number is written; nothing in the text marks it as a time code.
void append_scalar(std::string& out, const SdfTimeCode& v) { append_floating(out, v.time); }
void append_scalar(std::string& out, const std::string& v) { SdfAppendQuotedString(out, v); }
void append_scalar(std::string& out, const TfToken& v) { SdfAppendQuotedString(out, v.GetString()); }
void append_scalar(std::string& out, const SdfAssetPath& v) { SdfAppendQuotedAssetPath(out, v.GetAssetPath()); }
// This is the same word a value block gets, so the text alone does not tell the two apart.
void append_scalar(std::string& out, const SdfOpaqueValue&) { out += "None"; }
void append_scalar(std::string& out, const SdfPathExpression& v) { SdfAppendQuotedString(out, v.text); }
void append_scalar(std::string& out, const SdfPath& v) {
    out += '<';
    out += v.GetString();
    out += '>';
}

// Declared ahead of append_list because these overloads live in an unnamed namespace, where
// argument-dependent lookup does not find them: a template sees only the ones declared before it.
// A new overload that lists need must also be declared above append_list.
void append_scalar(std::string& out, const SdfLayerOffset& o);
void append_scalar(std::string& out, const SdfReference& r);
void append_scalar(std::string& out, const SdfPayload& r);

// Components go through append_scalar again, so a vector of halves gets the short digits of the
// half overload.
template <class T, std::size_t N>
void append_scalar(std::string& out, const GfVec<T, N>& v) {
    out += '(';
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ", ";
        append_scalar(out, v[i]);
    }
    out += ')';
}
// Rows are nested tuples: a 2x2 identity is "((1, 0), (0, 1))".
template <class T, std::size_t N>
void append_scalar(std::string& out, const GfMatrix<T, N>& m) {
    out += '(';
    for (std::size_t r = 0; r < N; ++r) {
        if (r) out += ", ";
        out += '(';
        for (std::size_t c = 0; c < N; ++c) {
            if (c) out += ", ";
            append_scalar(out, m[r][c]);
        }
        out += ')';
    }
    out += ')';
}
// The real part comes first, so the identity rotation is "(1, 0, 0, 0)".
template <class T>
void append_scalar(std::string& out, const GfQuat<T>& q) {
    out += '(';
    append_scalar(out, q.GetReal());
    for (std::size_t i = 0; i < 3; ++i) {
        out += ", ";
        append_scalar(out, q.GetImaginary()[i]);
    }
    out += ')';
}

// An empty list gives "[]". The items are written by whichever append_scalar overload fits T.
template <class T>
void append_list(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        append_scalar(out, items[i]);
    }
    out += ']';
}

// Both numbers are written even when only one differs from the identity, as in "offset = 10; scale
// = 1". The parentheses are left to the caller, since append_arc may put customData inside the
// same pair.
void append_offset(std::string& out, const SdfLayerOffset& o) {
    out += "offset = ";
    append_floating(out, o.offset);
    out += "; scale = ";
    append_floating(out, o.scale);
}
void append_scalar(std::string& out, const SdfLayerOffset& o) {
    out += '(';
    append_offset(out, o);
    out += ')';
}
// Needed early because append_arc writes customData, while a dictionary may in turn hold
// references.
void append_dictionary(std::string& out, const VtDictionary& dict);
// An arc is its asset path, its prim path or both run together: "@a.usd@", "</Prim>" or
// "@a.usd@</Prim>". With neither it is "<>", so that an arc inside a list still leaves an item.
// `custom_data` may be null, which means the arc type has none to write.
template <class Arc>
void append_arc(std::string& out, const Arc& arc, const VtDictionary* custom_data) {
    if (!arc.assetPath.empty()) SdfAppendQuotedAssetPath(out, arc.assetPath);
    if (!arc.primPath.IsEmpty()) append_scalar(out, arc.primPath);
    if (arc.assetPath.empty() && arc.primPath.IsEmpty()) out += "<>";
    bool has_data = custom_data && !custom_data->empty();
    // The parentheses appear only when something goes in them; an identity offset and an empty
    // customData count as nothing.
    if (arc.layerOffset.IsIdentity() && !has_data) return;
    out += " (";
    if (!arc.layerOffset.IsIdentity()) append_offset(out, arc.layerOffset);
    if (has_data) {
        if (!arc.layerOffset.IsIdentity()) out += "; ";
        out += "customData = ";
        append_dictionary(out, *custom_data);
    }
    out += ')';
}
void append_scalar(std::string& out, const SdfReference& r) { append_arc(out, r, &r.customData); }
void append_scalar(std::string& out, const SdfPayload& r) { append_arc(out, r, nullptr); }

// An explicit op is written as a bare list, so an explicit empty one is "[]" while an op that
// edits nothing is "{}". Otherwise only the parts with items appear, in a fixed order, as in
// "{prepend [1], append [2]}".
template <class T>
void append_list_op(std::string& out, const SdfListOp<T>& op) {
    if (op.IsExplicit()) {
        append_list(out, op.GetExplicitItems());
        return;
    }
    bool first = true;
    auto part = [&](const char* name, const std::vector<T>& items) {
        if (items.empty()) return;
        if (!first) out += ", ";
        first = false;
        out += name;
        out += ' ';
        append_list(out, items);
    };
    out += '{';
    part("delete", op.GetDeletedItems());
    part("add", op.GetAddedItems());
    part("prepend", op.GetPrependedItems());
    part("append", op.GetAppendedItems());
    part("reorder", op.GetOrderedItems());
    out += '}';
}

// Each entry carries its type, a quoted key and a closing semicolon, as in {string "a" = "x";
// dictionary "b" = {};}. Nested dictionaries recurse through SdfAppendValueText.
void append_dictionary(std::string& out, const VtDictionary& dict) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : dict) {
        if (!first) out += ' ';
        first = false;
        if (item.IsHolding<VtDictionary>()) out += "dictionary";
        else out += item.GetTypeName();
        out += ' ';
        SdfAppendQuotedString(out, key);
        out += " = ";
        // A false return has appended nothing, so "None" fills the place after the equals sign and
        // the entry stays whole.
        if (!SdfAppendValueText(out, item)) out += "None";
        out += ';';
    }
    out += '}';
}

// Writes exactly two hex digits, so 0x1b gives "\x1b". The parameter is unsigned so that both
// halves of the byte index within the sixteen digits.
void append_hex_escape(std::string& out, unsigned char c) {
    const char* digits = "0123456789abcdef";
    const char escape[4] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
    out.append(escape, 4);
}

// The type of every value the text writers tell apart, found by the slow
// chain of type tests below once per type.
SdfTextValueType classify(const VtValue& value) {
    SdfTextValueType type;
    // Types with a value type name are found by one hash lookup, so they skip the tests below. The
    // name is the plain one: a color held as three floats is reported as float3.
    if (auto name = SdfValueTypeName::FindForValue(value)) {
        type.kind = SdfTextValueKind::Typed;
        type.name = name;
        type.value_kind = name.GetKind();
        type.array = name.IsArray();
        return type;
    }
    // Pairs a type test with the kind to report. A new kind needs a row here and a case in
    // SdfAppendValueText; without the row its values are classed as Other.
    struct Test {
        bool (*holds)(const VtValue&);
        SdfTextValueKind kind;
    };
#define TOVEL_TEST(Type, Kind) Test{[](const VtValue& v) { return v.IsHolding<Type>(); }, SdfTextValueKind::Kind}
    static const Test tests[] = {
        TOVEL_TEST(SdfValueBlock, Block),
        TOVEL_TEST(VtDictionary, Dictionary),
        TOVEL_TEST(SdfPath, Path),
        TOVEL_TEST(SdfPathVector, PathVector),
        TOVEL_TEST(TfTokenVector, TokenVector),
        TOVEL_TEST(SdfStringVector, StringVector),
        TOVEL_TEST(SdfDoubleVector, DoubleVector),
        TOVEL_TEST(SdfLayerOffsetVector, LayerOffsetVector),
        TOVEL_TEST(SdfReference, Reference),
        TOVEL_TEST(std::vector<SdfReference>, ReferenceVector),
        TOVEL_TEST(std::vector<SdfPayload>, PayloadVector),
        TOVEL_TEST(std::vector<int>, IntVector),
        TOVEL_TEST(std::vector<unsigned>, UIntVector),
        TOVEL_TEST(std::vector<std::int64_t>, Int64Vector),
        TOVEL_TEST(std::vector<std::uint64_t>, UInt64Vector),
        TOVEL_TEST(SdfPayload, Payload),
        TOVEL_TEST(SdfTokenListOp, TokenListOp),
        TOVEL_TEST(SdfStringListOp, StringListOp),
        TOVEL_TEST(SdfPathListOp, PathListOp),
        TOVEL_TEST(SdfReferenceListOp, ReferenceListOp),
        TOVEL_TEST(SdfPayloadListOp, PayloadListOp),
        TOVEL_TEST(SdfIntListOp, IntListOp),
        TOVEL_TEST(SdfInt64ListOp, Int64ListOp),
        TOVEL_TEST(SdfUIntListOp, UIntListOp),
        TOVEL_TEST(SdfUInt64ListOp, UInt64ListOp),
        TOVEL_TEST(SdfSpecifier, Specifier),
        TOVEL_TEST(SdfVariability, Variability),
        TOVEL_TEST(SdfPermission, Permission),
        TOVEL_TEST(SdfVariantSelectionMap, VariantSelectionMap),
        TOVEL_TEST(SdfRelocates, Relocates),
        TOVEL_TEST(SdfTimeSampleMap, TimeSampleMap),
    };
#undef TOVEL_TEST
    for (const Test& test : tests)
        if (test.holds(value)) {
            type.kind = test.kind;
            break;
        }
    // When no test holds, the kind is still its default, Other.
    return type;
}

}  // namespace

std::string SdfFormatDouble(double value) {
    char buffer[kNumberChars];
    return std::string(buffer, write_floating(buffer, value));
}
// Kept apart from the double version because a float widened first would show digits it does not
// have: 0.1f gives "0.1" here but "0.10000000149011612" as a double.
std::string SdfFormatFloat(float value) {
    char buffer[kNumberChars];
    return std::string(buffer, write_floating(buffer, value));
}
void SdfAppendDouble(std::string& out, double value) { append_floating(out, value); }

void SdfAppendQuotedString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Bytes written as they stand go out a run at a time.
        std::size_t run = i;
        while (run < text.size()) {
            // Read as unsigned because a plain char may be signed, and bytes from 0x80 up would
            // then look like control characters.
            auto c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        // The run reached the end, so there is no special byte left to handle at text[i].
        if (run == text.size()) break;
        i = run;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A valid multi-byte character is written as it stands; a byte that
            // starts no valid sequence is escaped, so every file we write is
            // valid UTF-8 and the reader gets the same bytes back.
            char32_t code_point = 0;
            if (std::size_t length = TfUtf8Decode(text, i, code_point); length > 0) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                append_hex_escape(out, c);
                // Only the one bad byte is passed over, so decoding starts afresh at the next byte
                // and a valid character after it is kept as it is.
                ++i;
            }
            continue;
        }
        // Line breaks are escaped too, so a string with several lines still takes up one line of
        // output.
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: append_hex_escape(out, c);  // the other control bytes and DEL
        }
        ++i;
    }
    out += '"';
}

std::string SdfQuoteString(std::string_view text) {
    std::string out;
    // The two extra bytes are the quotes, so text without escapes needs no second allocation.
    out.reserve(text.size() + 2);
    SdfAppendQuotedString(out, text);
    return out;
}

void SdfAppendQuotedAssetPath(std::string& out, std::string_view path) {
    // The usual case: a path without '@' needs no escapes. An empty path gives "@@".
    if (path.find('@') == std::string_view::npos) {
        out += '@';
        out += path;
        out += '@';
        return;
    }
    // Triple delimiters; a "@@@" inside is escaped as "\@@@".
    out += "@@@";
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The escape uses up three characters, two skipped here and one by the loop, so "a@@@b" is
        // written as "@@@a\@@@b@@@". Shorter runs of '@' are copied as they stand.
        if (path.substr(i, 3) == "@@@") {
            out += "\\@@@";
            i += 2;
        } else {
            out += path[i];
        }
    }
    out += "@@@";
}

std::string SdfQuoteAssetPath(std::string_view path) {
    std::string out;
    SdfAppendQuotedAssetPath(out, path);
    return out;
}

SdfTextValueType SdfTextTypeOf(const VtValue& value) {
    // A VtValue's type test compares type names, and a layer's values are
    // of a few dozen types: each thread keeps what it found, keyed by the
    // address of the type's name. A type whose name sits at two addresses
    // just takes two entries.
    struct Entry {
        const char* key = nullptr;
        SdfTextValueType type;
    };
    constexpr std::size_t kEntries = 64;
    thread_local Entry cache[kEntries];
    const char* key = value.GetTypeid().name();
    // The slot is chosen from the address alone, so two types can share one. They then replace
    // each other, which costs another classify but cannot give a wrong answer, because the whole
    // key is compared below.
    Entry& entry = cache[(reinterpret_cast<std::uintptr_t>(key) >> 4) % kEntries];
    if (entry.key != key) entry = Entry{key, classify(value)};
    // Returned by value, since a later call may overwrite the slot.
    return entry.type;
}

bool SdfAppendValueText(std::string& out, const VtValue& value) {
    SdfTextValueType type = SdfTextTypeOf(value);
// Expands to a case that reads the value as Type without a check. That is valid only because
// classify pairs the same Kind with the same Type, so the two lists must agree.
#define TOVEL_CASE(Kind, Type, call)               \
    case SdfTextValueKind::Kind:                   \
        call(out, value.UncheckedGet<Type>());     \
        return true;
    switch (type.kind) {
        case SdfTextValueKind::Typed:
            // Calls the lambda with a tag that carries the C++ type of the kind. Both branches are
            // compiled for each such type, and `array` picks one at run time.
            SdfVisitKind(type.value_kind, [&](auto tag) {
                using T = typename decltype(tag)::type;
                if (type.array) append_list(out, value.UncheckedGet<VtArray<T>>().as_vector());
                else append_scalar(out, value.UncheckedGet<T>());
            });
            return true;
        case SdfTextValueKind::Block: out += "None"; return true;
        TOVEL_CASE(Dictionary, VtDictionary, append_dictionary)
        TOVEL_CASE(Path, SdfPath, append_scalar)
        TOVEL_CASE(PathVector, SdfPathVector, append_list)
        TOVEL_CASE(TokenVector, TfTokenVector, append_list)
        TOVEL_CASE(StringVector, SdfStringVector, append_list)
        TOVEL_CASE(DoubleVector, SdfDoubleVector, append_list)
        TOVEL_CASE(LayerOffsetVector, SdfLayerOffsetVector, append_list)
        TOVEL_CASE(Reference, SdfReference, append_scalar)
        TOVEL_CASE(ReferenceVector, std::vector<SdfReference>, append_list)
        TOVEL_CASE(PayloadVector, std::vector<SdfPayload>, append_list)
        TOVEL_CASE(IntVector, std::vector<int>, append_list)
        TOVEL_CASE(UIntVector, std::vector<unsigned>, append_list)
        TOVEL_CASE(Int64Vector, std::vector<std::int64_t>, append_list)
        TOVEL_CASE(UInt64Vector, std::vector<std::uint64_t>, append_list)
        TOVEL_CASE(Payload, SdfPayload, append_scalar)
        TOVEL_CASE(TokenListOp, SdfTokenListOp, append_list_op)
        TOVEL_CASE(StringListOp, SdfStringListOp, append_list_op)
        TOVEL_CASE(PathListOp, SdfPathListOp, append_list_op)
        TOVEL_CASE(ReferenceListOp, SdfReferenceListOp, append_list_op)
        TOVEL_CASE(PayloadListOp, SdfPayloadListOp, append_list_op)
        TOVEL_CASE(IntListOp, SdfIntListOp, append_list_op)
        TOVEL_CASE(Int64ListOp, SdfInt64ListOp, append_list_op)
        TOVEL_CASE(UIntListOp, SdfUIntListOp, append_list_op)
        TOVEL_CASE(UInt64ListOp, SdfUInt64ListOp, append_list_op)
        case SdfTextValueKind::Specifier: out += SdfSpecifierText(value.UncheckedGet<SdfSpecifier>()); return true;
        case SdfTextValueKind::Variability:
            out += value.UncheckedGet<SdfVariability>() == SdfVariability::Uniform ? "uniform" : "varying";
            return true;
        case SdfTextValueKind::Permission:
            out += value.UncheckedGet<SdfPermission>() == SdfPermission::Private ? "private" : "public";
            return true;
        // The set name is written bare and the selection quoted, as in { string shape = "cube"; }.
        // An empty map gives "{ }".
        case SdfTextValueKind::VariantSelectionMap:
            out += '{';
            for (const auto& [set, selection] : value.UncheckedGet<SdfVariantSelectionMap>()) {
                out += " string ";
                out += set;
                out += " = ";
                SdfAppendQuotedString(out, selection);
                out += ';';
            }
            out += " }";
            return true;
        // Pairs are separated by commas with none after the last, as in "{ </A>: </B>, </C>: </D>
        // }".
        case SdfTextValueKind::Relocates: {
            out += '{';
            bool first = true;
            for (const auto& [from, to] : value.UncheckedGet<SdfRelocates>()) {
                out += first ? " " : ", ";
                first = false;
                append_scalar(out, from);
                out += ": ";
                append_scalar(out, to);
            }
            out += " }";
            return true;
        }
        // Each sample ends in a comma, the last one too: "{ 1: 0.5, 2: None, }".
        case SdfTextValueKind::TimeSampleMap:
            out += '{';
            for (const auto& [time, sample] : value.UncheckedGet<SdfTimeSampleMap>()) {
                out += ' ';
                append_floating(out, time);
                out += ": ";
                // Samples can be of any kind, so they recurse; a blocked sample writes "None"
                // itself, and one without a text form gets the same word here.
                if (!SdfAppendValueText(out, sample)) out += "None";
                out += ',';
            }
            out += " }";
            return true;
        case SdfTextValueKind::Other: return false;
    }
#undef TOVEL_CASE
    return false;
}

// These give callers outside access to the list writer, which is private to this unit, without
// wrapping the items in a VtValue.
void SdfAppendItemsText(std::string& out, const std::vector<TfToken>& items) { append_list(out, items); }
void SdfAppendItemsText(std::string& out, const std::vector<std::string>& items) { append_list(out, items); }
void SdfAppendItemsText(std::string& out, const std::vector<SdfPath>& items) { append_list(out, items); }
void SdfAppendItemsText(std::string& out, const std::vector<SdfReference>& items) { append_list(out, items); }
void SdfAppendItemsText(std::string& out, const std::vector<SdfPayload>& items) { append_list(out, items); }

std::string TfStringify(const VtValue& value) {
    std::string out;
    // A type without a text form shows its type name in angle brackets, so a message still says
    // what was held.
    if (!SdfAppendValueText(out, value)) out = "<" + value.GetTypeName() + ">";
    return out;
}

const char* SdfSpecifierText(SdfSpecifier specifier) {
    switch (specifier) {
        case SdfSpecifier::Def: return "def";
        case SdfSpecifier::Over: return "over";
        case SdfSpecifier::Class: return "class";
    }
    // Reached only by a number outside the enumerators, which is then treated as the weakest
    // specifier.
    return "over";
}

// Def and Class define a prim; Over only adds opinions to one.
bool SdfIsDefiningSpecifier(SdfSpecifier specifier) { return specifier != SdfSpecifier::Over; }

}  // namespace tovel::usd
