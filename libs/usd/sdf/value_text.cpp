#include "libs/usd/sdf/value_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/tf/unicode.hpp"

namespace tovel::usd {

namespace {

// The shortest digits that read back to the same value, laid out as the
// text format does: plain decimals from 1e-6 up to 1e21 ("0.000001",
// "1000000"), an exponent outside that ("1e-7", "1.5e+21").
template <class F>
std::string format_floating(F value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buffer[64];
    // The shortest form is already the layout wanted unless it has an exponent.
    auto plain = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (std::find(buffer, plain.ptr, 'e') == plain.ptr && std::abs(value) < F(1e21)) return std::string(buffer, plain.ptr);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, std::size_t(result.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    int count = int(digits.size());
    if (exponent >= -6 && exponent < 21) {
        if (exponent < 0) {
            out += "0.";
            out.append(std::size_t(-exponent - 1), '0');
            out += digits;
        } else if (exponent + 1 >= count) {
            out += digits;
            out.append(std::size_t(exponent + 1 - count), '0');
        } else {
            out += digits.substr(0, std::size_t(exponent + 1));
            out += '.';
            out += digits.substr(std::size_t(exponent + 1));
        }
        return out;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
}

void append_scalar(std::string& out, bool v) { out += v ? "1" : "0"; }
void append_scalar(std::string& out, unsigned char v) { out += std::to_string(unsigned(v)); }
void append_scalar(std::string& out, int v) { out += std::to_string(v); }
void append_scalar(std::string& out, unsigned v) { out += std::to_string(v); }
void append_scalar(std::string& out, long v) { out += std::to_string(v); }
void append_scalar(std::string& out, unsigned long v) { out += std::to_string(v); }
// The fewest significant digits that read back (through float) to the same half.
void append_scalar(std::string& out, GfHalf v) {
    float f = float(v);
    if (std::isnan(f) || std::isinf(f)) {
        out += format_floating(f);
        return;
    }
    for (int digits = 1; digits <= 9; ++digits) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::general, digits);
        float back = 0;
        std::from_chars(buffer, result.ptr, back);
        if (GfHalf::FromFloat(back) == v.Bits()) {
            // "65504" reads better than "6.55e+04"; take the shorter.
            std::string plain = format_floating(f);
            std::string_view digits_text(buffer, std::size_t(result.ptr - buffer));
            out += plain.size() <= digits_text.size() ? plain : std::string(digits_text);
            return;
        }
    }
    out += format_floating(f);
}
void append_scalar(std::string& out, float v) { out += format_floating(v); }
void append_scalar(std::string& out, double v) { out += format_floating(v); }
void append_scalar(std::string& out, const SdfTimeCode& v) { out += format_floating(v.time); }
void append_scalar(std::string& out, const std::string& v) { out += SdfQuoteString(v); }
void append_scalar(std::string& out, const TfToken& v) { out += SdfQuoteString(v.GetString()); }
void append_scalar(std::string& out, const SdfAssetPath& v) { out += SdfQuoteAssetPath(v.GetAssetPath()); }
void append_scalar(std::string& out, const SdfOpaqueValue&) { out += "None"; }
void append_scalar(std::string& out, const SdfPathExpression& v) { out += SdfQuoteString(v.text); }
void append_scalar(std::string& out, const SdfPath& v) { out += "<" + v.GetString() + ">"; }

void append_scalar(std::string& out, const SdfLayerOffset& o);
void append_scalar(std::string& out, const SdfReference& r);
void append_scalar(std::string& out, const SdfPayload& r);

template <class T, std::size_t N>
void append_scalar(std::string& out, const GfVec<T, N>& v) {
    out += '(';
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ", ";
        append_scalar(out, v[i]);
    }
    out += ')';
}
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

template <class T>
void append_list(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        append_scalar(out, items[i]);
    }
    out += ']';
}

void append_scalar(std::string& out, const SdfLayerOffset& o) {
    out += "(offset = " + format_floating(o.offset) + "; scale = " + format_floating(o.scale) + ")";
}
template <class Arc>
void append_arc(std::string& out, const Arc& arc, const VtDictionary* custom_data) {
    if (!arc.assetPath.empty()) out += SdfQuoteAssetPath(arc.assetPath);
    if (!arc.primPath.IsEmpty()) append_scalar(out, arc.primPath);
    if (arc.assetPath.empty() && arc.primPath.IsEmpty()) out += "<>";
    bool has_data = custom_data && !custom_data->empty();
    if (arc.layerOffset.IsIdentity() && !has_data) return;
    out += " (";
    if (!arc.layerOffset.IsIdentity())
        out += "offset = " + format_floating(arc.layerOffset.offset) + "; scale = " + format_floating(arc.layerOffset.scale);
    if (has_data) {
        if (!arc.layerOffset.IsIdentity()) out += "; ";
        out += "customData = ";
        SdfAppendValueText(out, VtValue(*custom_data));
    }
    out += ')';
}
void append_scalar(std::string& out, const SdfReference& r) { append_arc(out, r, &r.customData); }
void append_scalar(std::string& out, const SdfPayload& r) { append_arc(out, r, nullptr); }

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

}  // namespace

std::string SdfFormatDouble(double value) { return format_floating(value); }
std::string SdfFormatFloat(float value) { return format_floating(value); }

std::string SdfQuoteString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A valid multi-byte character is written as it stands; a byte that
            // starts no valid sequence is escaped, so every file we write is
            // valid UTF-8 and the reader gets the same bytes back.
            char32_t code_point = 0;
            if (std::size_t length = TfUtf8Decode(text, i, code_point); length > 0) {
                out.append(text.substr(i, length));
                i += length - 1;
            } else {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned char>(c));
                out += buffer;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned char>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string SdfQuoteAssetPath(std::string_view path) {
    if (path.find('@') == std::string_view::npos) return "@" + std::string(path) + "@";
    // Triple delimiters; a "@@@" inside is escaped as "\@@@".
    std::string out = "@@@";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.substr(i, 3) == "@@@") {
            out += "\\@@@";
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out + "@@@";
}

bool SdfAppendValueText(std::string& out, const VtValue& value) {
    if (auto name = SdfValueTypeName::FindForValue(value)) {
        SdfVisitKind(name.GetKind(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            if (name.IsArray()) append_list(out, value.UncheckedGet<VtArray<T>>().as_vector());
            else append_scalar(out, value.UncheckedGet<T>());
        });
        return true;
    }
    if (value.IsHolding<SdfValueBlock>()) {
        out += "None";
        return true;
    }
    if (value.IsHolding<VtDictionary>()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.UncheckedGet<VtDictionary>()) {
            auto type = item.IsHolding<VtDictionary>() ? std::string("dictionary") : item.GetTypeName();
            if (!first) out += ' ';
            first = false;
            out += type + " " + SdfQuoteString(key) + " = ";
            if (!SdfAppendValueText(out, item)) out += "None";
            out += ';';
        }
        out += '}';
        return true;
    }
#define TOVEL_CASE(Type, call)              \
    if (value.IsHolding<Type>()) {          \
        call(out, value.UncheckedGet<Type>()); \
        return true;                        \
    }
    TOVEL_CASE(SdfPath, append_scalar)
    TOVEL_CASE(SdfPathVector, append_list)
    TOVEL_CASE(TfTokenVector, append_list)
    TOVEL_CASE(SdfStringVector, append_list)
    TOVEL_CASE(SdfDoubleVector, append_list)
    TOVEL_CASE(SdfLayerOffsetVector, append_list)
    TOVEL_CASE(SdfReference, append_scalar)
    TOVEL_CASE(std::vector<SdfReference>, append_list)
    TOVEL_CASE(std::vector<SdfPayload>, append_list)
    TOVEL_CASE(std::vector<int>, append_list)
    TOVEL_CASE(std::vector<unsigned>, append_list)
    TOVEL_CASE(std::vector<std::int64_t>, append_list)
    TOVEL_CASE(std::vector<std::uint64_t>, append_list)
    TOVEL_CASE(SdfPayload, append_scalar)
    TOVEL_CASE(SdfTokenListOp, append_list_op)
    TOVEL_CASE(SdfStringListOp, append_list_op)
    TOVEL_CASE(SdfPathListOp, append_list_op)
    TOVEL_CASE(SdfReferenceListOp, append_list_op)
    TOVEL_CASE(SdfPayloadListOp, append_list_op)
    TOVEL_CASE(SdfIntListOp, append_list_op)
    TOVEL_CASE(SdfInt64ListOp, append_list_op)
    TOVEL_CASE(SdfUIntListOp, append_list_op)
    TOVEL_CASE(SdfUInt64ListOp, append_list_op)
#undef TOVEL_CASE
    if (value.IsHolding<SdfSpecifier>()) {
        out += SdfSpecifierText(value.UncheckedGet<SdfSpecifier>());
        return true;
    }
    if (value.IsHolding<SdfVariability>()) {
        out += value.UncheckedGet<SdfVariability>() == SdfVariability::Uniform ? "uniform" : "varying";
        return true;
    }
    if (value.IsHolding<SdfPermission>()) {
        out += value.UncheckedGet<SdfPermission>() == SdfPermission::Private ? "private" : "public";
        return true;
    }
    if (value.IsHolding<SdfVariantSelectionMap>()) {
        out += '{';
        for (const auto& [set, selection] : value.UncheckedGet<SdfVariantSelectionMap>())
            out += " string " + set + " = " + SdfQuoteString(selection) + ";";
        out += " }";
        return true;
    }
    if (value.IsHolding<SdfRelocates>()) {
        out += '{';
        bool first = true;
        for (const auto& [from, to] : value.UncheckedGet<SdfRelocates>()) {
            out += first ? " " : ", ";
            first = false;
            out += "<" + from.GetString() + ">: <" + to.GetString() + ">";
        }
        out += " }";
        return true;
    }
    if (value.IsHolding<SdfTimeSampleMap>()) {
        out += '{';
        for (const auto& [time, sample] : value.UncheckedGet<SdfTimeSampleMap>()) {
            out += ' ' + format_floating(time) + ": ";
            if (!SdfAppendValueText(out, sample)) out += "None";
            out += ',';
        }
        out += " }";
        return true;
    }
    return false;
}

std::string TfStringify(const VtValue& value) {
    std::string out;
    if (!SdfAppendValueText(out, value)) out = "<" + value.GetTypeName() + ">";
    return out;
}

const char* SdfSpecifierText(SdfSpecifier specifier) {
    switch (specifier) {
        case SdfSpecifier::Def: return "def";
        case SdfSpecifier::Over: return "over";
        case SdfSpecifier::Class: return "class";
    }
    return "over";
}

bool SdfIsDefiningSpecifier(SdfSpecifier specifier) { return specifier != SdfSpecifier::Over; }

}  // namespace tovel::usd
