// The display text of a value (what an inspector shows): numbers in their
// shortest round-trip form, bools as true/false, strings and tokens bare,
// vectors "(1, 2, 3)", matrices "( (1, 0), (0, 1) )", arrays "[...]",
// assets "@path@". Unlike the layer text, nothing is quoted or escaped.

#include <ostream>
#include <string>

#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {
namespace {

// Builds the whole display text in one string, then hands it to the stream. VtStreamOut calls
// show, which first looks the value up among the registered value types; a match goes to
// show_scalar, by way of show_list when it is an array. Types the lookup does not know are tried
// one at a time after that. Dictionary entries go back through show, so nested values follow the
// same rules at any depth.
void show(std::string& out, const VtValue& value);

// The branch is picked at compile time and the order matters: bool and unsigned char are integral
// too, so they must come before the general integer case, or true would print as "1". Quaternions
// and matrices are told apart by their static members, GetIdentity and Identity. Whatever reaches
// the last branch must have a dimension and an index operator, or it does not compile.
template <class T>
void show_scalar(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        out += std::to_string(unsigned(v));
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(v);
    } else if constexpr (std::is_same_v<T, float>) {
        out += SdfFormatFloat(v);
    } else if constexpr (std::is_same_v<T, double>) {
        out += SdfFormatDouble(v);
    } else if constexpr (std::is_same_v<T, GfHalf> || std::is_same_v<T, SdfTimeCode>) {
        SdfAppendValueText(out, VtValue(v));  // the shortest text that reads back to the same half
    } else if constexpr (std::is_same_v<T, std::string>) {
        out += v;
    } else if constexpr (std::is_same_v<T, TfToken>) {
        out += v.GetString();
    } else if constexpr (std::is_same_v<T, SdfAssetPath>) {
        out += SdfQuoteAssetPath(v.GetAssetPath());
    } else if constexpr (std::is_same_v<T, SdfPathExpression>) {
        out += v.text;
    } else if constexpr (std::is_same_v<T, SdfOpaqueValue>) {
        out += "<opaque>";
    } else if constexpr (requires { T::GetIdentity(); }) {
        // The real part comes first: real 1 with imaginary (0, 0, 0) gives "(1, 0, 0, 0)".
        out += '(';
        show_scalar(out, v.GetReal());
        for (std::size_t i = 0; i < 3; ++i) {
            out += ", ";
            show_scalar(out, v.GetImaginary()[i]);
        }
        out += ')';
    } else if constexpr (requires { T::Identity(); }) {
        out += "( ";
        for (std::size_t r = 0; r < T::dimension; ++r) {
            if (r) out += ", ";
            out += '(';
            for (std::size_t c = 0; c < T::dimension; ++c) {
                if (c) out += ", ";
                show_scalar(out, v[r][c]);
            }
            out += ')';
        }
        out += " )";
    } else {
        out += '(';
        for (std::size_t i = 0; i < T::dimension; ++i) {
            if (i) out += ", ";
            show_scalar(out, v[i]);
        }
        out += ')';
    }
}

// Separators go before each item but the first, so no items give "[]" and one item gives no comma.
template <class Items, class Each>
void show_list(std::string& out, const Items& items, Each each) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        each(item);
    }
    out += ']';
}

void show(std::string& out, const VtValue& value) {
    // An empty value adds nothing, so a dictionary entry "a" that holds one shows as "{a: }".
    if (value.IsEmpty()) return;
    if (auto name = SdfValueTypeName::FindForValue(value)) {
        // UncheckedGet makes no type test: this relies on the kind and IsArray together naming
        // exactly the type held.
        SdfVisitKind(name.GetKind(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            if (name.IsArray())
                show_list(out, value.UncheckedGet<VtArray<T>>(), [&](const T& item) { show_scalar(out, item); });
            else
                show_scalar(out, value.UncheckedGet<T>());
        });
        return;
    }
    if (value.IsHolding<SdfPath>()) {
        out += value.UncheckedGet<SdfPath>().GetString();
    } else if (value.IsHolding<TfTokenVector>()) {
        show_list(out, value.UncheckedGet<TfTokenVector>(), [&](const TfToken& t) { out += t.GetString(); });
    } else if (value.IsHolding<std::vector<std::string>>()) {
        show_list(out, value.UncheckedGet<std::vector<std::string>>(), [&](const std::string& s) { out += s; });
    } else if (value.IsHolding<SdfPathVector>()) {
        show_list(out, value.UncheckedGet<SdfPathVector>(), [&](const SdfPath& p) { out += p.GetString(); });
    } else if (value.IsHolding<VtDictionary>()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.UncheckedGet<VtDictionary>()) {
            if (!first) out += ", ";
            first = false;
            out += key + ": ";
            show(out, item);
        }
        out += '}';
    } else {
        out += TfStringify(value);
    }
}

}  // namespace

// As the text arrives as one string, the stream's precision does not touch the numbers and a field
// width pads the text as a whole.
std::ostream& VtStreamOut(std::ostream& stream, const VtValue& value) {
    std::string out;
    show(out, value);
    return stream << out;
}

}  // namespace tovel::usd
