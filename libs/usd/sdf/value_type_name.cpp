/*
 * Keeps one table of the value type names and answers questions about them. A SdfValueTypeName is
 * just an index into that table, so its accessors read the entry at that index. The table is built
 * on first use and not changed afterwards, and its maps lead from a spelling, a C++ type or a kind
 * back to an index. Roles and older spellings share kinds with the plain names, so equality is
 * decided by an entry's canonical index and not by its kind. VtValue's type names are made here
 * too, as they come from the same table first.
 */
#include "libs/usd/sdf/value_type_name.hpp"

#include <typeindex>
#include <unordered_map>

#include "libs/usd/sdf/list_op.hpp"

namespace tovel::usd {
namespace {

// `scalar` and `array_index` are table positions that link the two forms of a type, and both forms
// carry both, so either can be reached from the other. `role` is empty for plain types.
struct Entry {
    TfToken name;
    SdfValueKind kind = SdfValueKind::Invalid;
    bool array = false;
    TfToken role;
    std::uint16_t scalar = 0;
    std::uint16_t array_index = 0;
    // The entry this one spells another way: itself, or the current name of
    // an older spelling. Names compare equal through it.
    std::uint16_t canonical = 0;
};

// Entries come in pairs, a scalar at some index and its array at the next one. The constructor and
// ForKind rely on that, so entries must be added two at a time.
struct Table {
    std::vector<Entry> entries;  // entry 0 is the invalid name
    // The keys are views of the text held by the entries' tokens, so that text has to stay in
    // place while `entries` grows.
    std::unordered_map<std::string_view, std::uint16_t> by_name;
    // Holds plain types only, since a C++ type cannot tell a color from any other vector of three
    // floats.
    std::unordered_map<std::type_index, std::uint16_t> by_type;
    // Plain (role-free) scalar entry per kind.
    std::unordered_map<int, std::uint16_t> plain_by_kind;
    std::size_t canonical_count = 0;  // entries past it are older spellings

    // Adds a type and its array form. The first call puts "bool" at 1 and "bool[]" at 2, each
    // being its own canonical entry.
    void add(const char* name, SdfValueKind kind, const char* role = "") {
        auto scalar = static_cast<std::uint16_t>(entries.size());
        auto array = static_cast<std::uint16_t>(scalar + 1);
        entries.push_back({TfToken(name), kind, false, TfToken(role), scalar, array, scalar});
        entries.push_back({TfToken(std::string(name) + "[]"), kind, true, TfToken(role), scalar, array, array});
        // Only the first name without a role stands for its kind and C++ type. "point3f" has a
        // role, so values of its type are still reported as "float3".
        if (!*role && !plain_by_kind.count(int(kind))) {
            plain_by_kind[int(kind)] = scalar;
            SdfVisitKind(kind, [&](auto tag) {
                using T = typename decltype(tag)::type;
                by_type.emplace(typeid(T), scalar);
                by_type.emplace(typeid(VtArray<T>), array);
            });
        }
    }

    Table() {
        // Fills index 0, so a name that was not found has an entry to read: no text, kind Invalid.
        entries.push_back({});
        using K = SdfValueKind;
        add("bool", K::Bool);
        add("uchar", K::UChar);
        add("int", K::Int);
        add("uint", K::UInt);
        add("int64", K::Int64);
        add("uint64", K::UInt64);
        add("half", K::Half);
        add("float", K::Float);
        add("double", K::Double);
        add("timecode", K::TimeCode);
        add("string", K::String);
        add("token", K::Token);
        add("asset", K::Asset);
        add("matrix2d", K::Matrix2d);
        add("matrix3d", K::Matrix3d);
        add("matrix4d", K::Matrix4d);
        add("quatd", K::Quatd);
        add("quatf", K::Quatf);
        add("quath", K::Quath);
        add("double2", K::Vec2d);
        add("float2", K::Vec2f);
        add("half2", K::Vec2h);
        add("int2", K::Vec2i);
        add("double3", K::Vec3d);
        add("float3", K::Vec3f);
        add("half3", K::Vec3h);
        add("int3", K::Vec3i);
        add("double4", K::Vec4d);
        add("float4", K::Vec4f);
        add("half4", K::Vec4h);
        add("int4", K::Vec4i);
        add("opaque", K::Opaque);
        add("pathExpression", K::PathExpression);
        // Names with a role repeat a kind already listed above but stay types of their own:
        // "point3f" and "float3" compare unequal.
        add("point3h", K::Vec3h, "Point");
        add("point3f", K::Vec3f, "Point");
        add("point3d", K::Vec3d, "Point");
        add("normal3h", K::Vec3h, "Normal");
        add("normal3f", K::Vec3f, "Normal");
        add("normal3d", K::Vec3d, "Normal");
        add("vector3h", K::Vec3h, "Vector");
        add("vector3f", K::Vec3f, "Vector");
        add("vector3d", K::Vec3d, "Vector");
        add("color3h", K::Vec3h, "Color");
        add("color3f", K::Vec3f, "Color");
        add("color3d", K::Vec3d, "Color");
        add("color4h", K::Vec4h, "Color");
        add("color4f", K::Vec4f, "Color");
        add("color4d", K::Vec4d, "Color");
        add("texCoord2h", K::Vec2h, "TextureCoordinate");
        add("texCoord2f", K::Vec2f, "TextureCoordinate");
        add("texCoord2d", K::Vec2d, "TextureCoordinate");
        add("texCoord3h", K::Vec3h, "TextureCoordinate");
        add("texCoord3f", K::Vec3f, "TextureCoordinate");
        add("texCoord3d", K::Vec3d, "TextureCoordinate");
        add("frame4d", K::Matrix4d, "Frame");
        add("group", K::Opaque, "Group");
        // Starts at 1 so that the empty text of the invalid entry cannot be looked up.
        for (std::size_t i = 1; i < entries.size(); ++i)
            by_name.emplace(entries[i].name.GetString(), static_cast<std::uint16_t>(i));
        // Older files spell some types the way early versions of the format did.
        static const std::pair<const char*, const char*> legacy[] = {
            {"Vec2i", "int2"},         {"Vec3i", "int3"},           {"Vec4i", "int4"},
            {"Vec2h", "half2"},        {"Vec3h", "half3"},          {"Vec4h", "half4"},
            {"Vec2f", "float2"},       {"Vec3f", "float3"},         {"Vec4f", "float4"},
            {"Vec2d", "double2"},      {"Vec3d", "double3"},        {"Vec4d", "double4"},
            {"PointFloat", "point3f"}, {"PointDouble", "point3d"},  {"Point", "point3d"},
            {"NormalFloat", "normal3f"}, {"NormalDouble", "normal3d"}, {"Normal", "normal3d"},
            {"ColorFloat", "color3f"}, {"ColorDouble", "color3d"},  {"Color", "color3d"},
            {"Color4Float", "color4f"}, {"Color4Double", "color4d"},
            {"Matrix2d", "matrix2d"},  {"Matrix3d", "matrix3d"},    {"Matrix4d", "matrix4d"},
            {"Quatd", "quatd"},        {"Quatf", "quatf"},          {"Quath", "quath"},
            {"Frame", "frame4d"},      {"Transform", "matrix4d"},
        };
        // An older spelling keeps its own name (an attribute reads back with
        // the type name it was declared with) but is the same type as the
        // current name: it compares equal and writes out as the current name.
        const std::size_t current_names = entries.size();
        for (const auto& [old_name, name] : legacy) {
            // The target must be a name added above; at() throws for any other while the table is
            // being built.
            auto current = by_name.at(name);
            // Copied before the push_back calls, which may move the entries. The copies keep kind,
            // role and canonical index, which is what makes "Color" equal to "color3d".
            Entry scalar_alias = entries[current];
            Entry array_alias = entries[current + 1];
            auto scalar = static_cast<std::uint16_t>(entries.size());
            scalar_alias.name = TfToken(old_name);
            array_alias.name = TfToken(std::string(old_name) + "[]");
            // The older pair links to itself, so the array type of "Color" is "Color[]" and not
            // "color3d[]", though the two compare equal.
            scalar_alias.scalar = array_alias.scalar = scalar;
            scalar_alias.array_index = array_alias.array_index = static_cast<std::uint16_t>(scalar + 1);
            entries.push_back(std::move(scalar_alias));
            entries.push_back(std::move(array_alias));
        }
        for (std::size_t i = current_names; i < entries.size(); ++i)
            by_name.emplace(entries[i].name.GetString(), static_cast<std::uint16_t>(i));
        // Everything from here on is an older spelling, which All() leaves out.
        canonical_count = current_names;
    }
};

const Table& table() {
    // Built on the first call, which the language makes thread-safe, and deliberately not deleted:
    // the references that GetAsToken and GetRole return stay valid until the process ends, even in
    // static destructors.
    static const Table* t = new Table;
    return *t;
}

}  // namespace

// Gives the spelling the name was found by, so "Color" stays "Color"; GetCanonical leads to the
// current one.
const TfToken& SdfValueTypeName::GetAsToken() const { return table().entries[index_].name; }
SdfValueKind SdfValueTypeName::GetKind() const { return table().entries[index_].kind; }
bool SdfValueTypeName::IsArray() const { return table().entries[index_].array; }
const TfToken& SdfValueTypeName::GetRole() const { return table().entries[index_].role; }
SdfValueTypeName SdfValueTypeName::GetScalarType() const { return SdfValueTypeName(table().entries[index_].scalar); }
SdfValueTypeName SdfValueTypeName::GetArrayType() const { return SdfValueTypeName(table().entries[index_].array_index); }
SdfValueTypeName SdfValueTypeName::GetCanonical() const { return SdfValueTypeName(table().entries[index_].canonical); }
// "Color" equals "color3d", but "color3f" does not equal "float3", nor "float3" its array form.
// Equal names can differ in text, so code that hashes or sorts by text will not agree with this.
bool SdfValueTypeName::operator==(const SdfValueTypeName& other) const {
    const auto& entries = table().entries;
    return entries[index_].canonical == entries[other.index_].canonical;
}

// The match is exact, including case and any "[]". Unknown text gives the invalid name, not an
// error.
SdfValueTypeName SdfValueTypeName::Find(std::string_view name) {
    const auto& t = table();
    auto it = t.by_name.find(name);
    return it == t.by_name.end() ? SdfValueTypeName() : SdfValueTypeName(it->second);
}

// The role is lost: a value that was read for a color3f attribute gives "float3". Types without a
// value type name, such as list ops, give the invalid name.
SdfValueTypeName SdfValueTypeName::FindForValue(const VtValue& value) {
    const auto& t = table();
    auto it = t.by_type.find(value.GetTypeid());
    return it == t.by_type.end() ? SdfValueTypeName() : SdfValueTypeName(it->second);
}

SdfValueTypeName SdfValueTypeName::ForKind(SdfValueKind kind, bool array) {
    const auto& t = table();
    auto it = t.plain_by_kind.find(int(kind));
    // Reached for Invalid, which has no entry in the map.
    if (it == t.plain_by_kind.end()) return {};
    // The array form sits right after the scalar one, so int gives "int" and, one further on,
    // "int[]".
    return SdfValueTypeName(static_cast<std::uint16_t>(it->second + (array ? 1 : 0)));
}

// Lists scalar and array names in table order, leaving out the invalid entry and the older
// spellings.
std::vector<SdfValueTypeName> SdfValueTypeName::All() {
    std::vector<SdfValueTypeName> out;
    for (std::size_t i = 1; i < table().canonical_count; ++i) out.push_back(SdfValueTypeName(static_cast<std::uint16_t>(i)));
    return out;
}

// Tests the C++ type alone, so color3f, point3f and float3 accept the same values. The invalid
// name holds nothing.
bool SdfValueTypeName::Holds(const VtValue& value) const {
    if (!*this) return false;
    bool holds = false;
    SdfVisitKind(GetKind(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        holds = IsArray() ? value.IsHolding<VtArray<T>>() : value.IsHolding<T>();
    });
    return holds;
}

VtValue SdfValueTypeName::GetDefaultValue() const {
    VtValue out;
    // The invalid name gives an empty value.
    if (!*this) return out;
    SdfVisitKind(GetKind(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        // The array test runs at run time and the others at compile time, so each type only needs
        // the identity function it really has. An array starts empty, a type that offers an
        // identity starts as that, and the rest are value-initialized, which is zero for numbers.
        if (IsArray()) {
            out = VtArray<T>();
        } else if constexpr (requires { T::Identity(); }) {
            out = T::Identity();
        } else if constexpr (requires { T::GetIdentity(); }) {
            out = T::GetIdentity();
        } else {
            out = T();
        }
    });
    return out;
}

// Tries the names of the format first, then a list of names for other known types. Dictionary
// entries and error messages in the text writer use the result.
std::string VtValue::GetTypeName() const {
    if (IsEmpty()) return "empty";
    if (auto name = SdfValueTypeName::FindForValue(*this)) return name.GetAsString();
    static const std::unordered_map<std::type_index, const char*> others = {
        {typeid(VtDictionary), "dictionary"},
        {typeid(SdfTokenListOp), "SdfTokenListOp"},
        {typeid(SdfStringListOp), "SdfStringListOp"},
        {typeid(SdfPathListOp), "SdfPathListOp"},
        {typeid(SdfReferenceListOp), "SdfReferenceListOp"},
        {typeid(SdfPayloadListOp), "SdfPayloadListOp"},
        {typeid(SdfIntListOp), "SdfIntListOp"},
        {typeid(SdfInt64ListOp), "SdfInt64ListOp"},
        {typeid(SdfUIntListOp), "SdfUIntListOp"},
        {typeid(SdfUInt64ListOp), "SdfUInt64ListOp"},
        {typeid(SdfPath), "SdfPath"},
        {typeid(SdfPathVector), "SdfPathVector"},
        {typeid(TfTokenVector), "TfTokenVector"},
        {typeid(SdfStringVector), "vector<string>"},
        {typeid(SdfDoubleVector), "vector<double>"},
        {typeid(SdfLayerOffsetVector), "vector<SdfLayerOffset>"},
        {typeid(SdfSpecifier), "SdfSpecifier"},
        {typeid(SdfVariability), "SdfVariability"},
        {typeid(SdfPermission), "SdfPermission"},
        {typeid(SdfVariantSelectionMap), "SdfVariantSelectionMap"},
        {typeid(SdfTimeSampleMap), "SdfTimeSampleMap"},
        {typeid(SdfRelocates), "SdfRelocates"},
        {typeid(SdfPayload), "SdfPayload"},
        {typeid(SdfReference), "SdfReference"},
        {typeid(SdfValueBlock), "SdfValueBlock"},
    };
    auto it = others.find(GetTypeid());
    // The last resort is the name the compiler gives the type, which differs between compilers and
    // may be hard to read.
    return it != others.end() ? it->second : GetTypeid().name();
}

// Makes a literal a string value, so VtValue("a") has the type name "string" and not that of a
// pointer. The text must not be null.
VtValue::VtValue(const char* text) : VtValue(std::string(text)) {}

namespace SdfValueTypeNames {
SdfValueTypeName Get(std::string_view name) { return SdfValueTypeName::Find(name); }
// Defines a name looked up once at start-up and a reference to it. Find builds the table on
// demand, so the lookup works whatever order static objects are initialized in.
#define TOVEL_TYPE_NAME(var, text) \
    static const SdfValueTypeName var##_value = SdfValueTypeName::Find(text); \
    const SdfValueTypeName& var = var##_value;
// Each text must match a table name exactly; a misspelled one would compile and yield the invalid
// name.
TOVEL_TYPE_NAME(Bool, "bool")
TOVEL_TYPE_NAME(Int, "int")
TOVEL_TYPE_NAME(Float, "float")
TOVEL_TYPE_NAME(Double, "double")
TOVEL_TYPE_NAME(String, "string")
TOVEL_TYPE_NAME(Token, "token")
TOVEL_TYPE_NAME(Asset, "asset")
TOVEL_TYPE_NAME(Float2, "float2")
TOVEL_TYPE_NAME(Float3, "float3")
TOVEL_TYPE_NAME(Double3, "double3")
TOVEL_TYPE_NAME(Color3f, "color3f")
TOVEL_TYPE_NAME(Point3f, "point3f")
TOVEL_TYPE_NAME(Normal3f, "normal3f")
TOVEL_TYPE_NAME(Vector3f, "vector3f")
TOVEL_TYPE_NAME(TexCoord2f, "texCoord2f")
TOVEL_TYPE_NAME(Quatf, "quatf")
TOVEL_TYPE_NAME(Matrix4d, "matrix4d")
TOVEL_TYPE_NAME(IntArray, "int[]")
TOVEL_TYPE_NAME(FloatArray, "float[]")
TOVEL_TYPE_NAME(TokenArray, "token[]")
TOVEL_TYPE_NAME(Float3Array, "float3[]")
TOVEL_TYPE_NAME(Point3fArray, "point3f[]")
TOVEL_TYPE_NAME(Normal3fArray, "normal3f[]")
TOVEL_TYPE_NAME(Color3fArray, "color3f[]")
TOVEL_TYPE_NAME(TexCoord2fArray, "texCoord2f[]")
TOVEL_TYPE_NAME(Matrix4dArray, "matrix4d[]")
TOVEL_TYPE_NAME(QuatfArray, "quatf[]")
#undef TOVEL_TYPE_NAME
}  // namespace SdfValueTypeNames

}  // namespace tovel::usd
