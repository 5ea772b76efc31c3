#pragma once

// SdfPath: the address of a spec in a layer or an object on a stage.
//
//   /World/Car             absolute prim path
//   Car/Wheel, ../Other    relative prim paths
//   /World/Car.size        property path (namespaced names use ':')
//   /Look{shadingVariant=red}Ball   a prim inside a variant selection
//   /A.rel[/B]             relationship or connection target
//   /A.attr.mapper[/B.c]   connection mapper; /A.rel[/B].attr relational attribute
//
// A path is an immutable chain of elements shared with its parents. Nodes
// are interned by (parent, element): equal paths share one node, so
// comparing and hashing a path is comparing and hashing a pointer, and a
// node lives as long as some path (or child node) holds it. The full text
// is built only when asked for, and kept until the node is freed.
// Parsing never throws: a malformed string gives the empty path, and
// FromString reports why.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/usd/tf/token.hpp"

namespace tovel::usd {

class SdfPath {
public:
    SdfPath() = default;
    SdfPath(const SdfPath& other) noexcept : node_(other.node_) { retain(node_); }
    SdfPath(SdfPath&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    SdfPath& operator=(const SdfPath& other) noexcept {
        if (node_ != other.node_) {
            retain(other.node_);
            release(node_);
            node_ = other.node_;
        }
        return *this;
    }
    SdfPath& operator=(SdfPath&& other) noexcept {
        if (this != &other) {
            release(node_);
            node_ = other.node_;
            other.node_ = nullptr;
        }
        return *this;
    }
    ~SdfPath() { release(node_); }
    // Empty path when `text` is not a valid path.
    explicit SdfPath(std::string_view text);

    // The parsed path, or nullopt with `error_out` naming what is wrong.
    static std::optional<SdfPath> FromString(std::string_view text, std::string* error_out = nullptr);

    static const SdfPath& AbsoluteRootPath();
    static const SdfPath& ReflexiveRelativePath();  // "."
    static const SdfPath& EmptyPath();

    static bool IsValidIdentifier(std::string_view name);
    static bool IsValidNamespacedIdentifier(std::string_view name);
    static bool IsValidVariantIdentifier(std::string_view name);

    bool IsEmpty() const { return node_ == nullptr; }
    const std::string& GetString() const;
    const TfToken& GetToken() const;
    const char* GetText() const { return GetString().c_str(); }

    bool IsAbsolutePath() const;
    bool IsAbsoluteRootPath() const;
    bool IsPrimPath() const;  // a prim element (or "." / ".." in a relative path)
    bool IsAbsoluteRootOrPrimPath() const;
    bool IsRootPrimPath() const;  // "/A"
    bool IsPrimVariantSelectionPath() const;
    bool ContainsPrimVariantSelection() const;
    bool IsPropertyPath() const;
    bool IsPrimPropertyPath() const;
    bool IsNamespacedPropertyPath() const;
    bool IsTargetPath() const;
    bool IsRelationalAttributePath() const;
    bool IsMapperPath() const;
    bool ContainsTargetPath() const;

    std::size_t GetPathElementCount() const;
    // Last element's name: prim or property name, ".." for a parent
    // reference, the selection of a variant element, "" for the roots.
    // The token lives as long as the path does.
    const TfToken& GetNameToken() const;
    const std::string& GetName() const { return GetNameToken().GetString(); }
    // "{set=selection}" for a variant element, ".name" / "name" otherwise.
    std::string GetElementString() const;
    std::pair<std::string, std::string> GetVariantSelection() const;
    SdfPath GetTargetPath() const;

    SdfPath GetParentPath() const;
    // Strips properties, targets and trailing variant selections.
    SdfPath GetPrimPath() const;
    SdfPath GetPrimOrPrimVariantSelectionPath() const;
    // The path with every variant selection removed.
    SdfPath StripAllVariantSelections() const;
    std::vector<SdfPath> GetPrefixes() const;

    bool HasPrefix(const SdfPath& prefix) const;
    SdfPath ReplacePrefix(const SdfPath& old_prefix, const SdfPath& new_prefix) const;
    SdfPath ReplaceName(const TfToken& name) const;
    SdfPath GetCommonPrefix(const SdfPath& other) const;
    SdfPath MakeAbsolutePath(const SdfPath& anchor) const;
    SdfPath MakeRelativePath(const SdfPath& anchor) const;

    // Each returns the empty path when the element cannot follow this path.
    SdfPath AppendChild(const TfToken& name) const;
    SdfPath AppendProperty(const TfToken& name) const;
    // AppendChild and AppendProperty for a path some holder has already: the
    // empty path, with nothing made, when none has. A layer holds the path
    // of each of its specs and a stage that of each prim it lists, so a path
    // no one holds names no spec and no listed prim: a lookup of a name that
    // is mostly absent asks this rather than making a path and dropping it.
    SdfPath AppendChildIfHeld(const TfToken& name) const;
    SdfPath AppendPropertyIfHeld(const TfToken& name) const;
    SdfPath AppendVariantSelection(const std::string& set, const std::string& selection) const;
    SdfPath AppendTarget(const SdfPath& target) const;
    SdfPath AppendRelationalAttribute(const TfToken& name) const;
    SdfPath AppendMapper(const SdfPath& target) const;
    SdfPath AppendMapperArg(const TfToken& name) const;
    SdfPath AppendExpression() const;
    SdfPath AppendParentPath() const;  // ".."
    // Appends a relative path element by element.
    SdfPath AppendPath(const SdfPath& relative) const;
    // Appends one element given as text: "name", ".prop", "{set=sel}".
    SdfPath AppendElementString(std::string_view element) const;

    bool operator==(const SdfPath& other) const { return node_ == other.node_; }
    // Lexicographic by element, so a parent sorts before its children.
    bool operator<(const SdfPath& other) const;
    std::size_t Hash() const { return std::hash<const void*>()(node_); }

    // How many path nodes exist now (for tests and diagnostics).
    static std::size_t NodeCount();

    enum class Kind : std::uint8_t { AbsoluteRoot, Reflexive, Prim, Parent, VariantSelection, Property, Target,
                      RelationalAttribute, Mapper, MapperArg, Expression };
    struct Node;

private:
    // Takes a reference of its own.
    explicit SdfPath(const Node* node) noexcept : node_(node) { retain(node_); }
    struct Adopt {};
    // Takes over the reference the caller holds.
    SdfPath(const Node* node, Adopt) noexcept : node_(node) {}
    SdfPath append(Kind kind, TfToken name, TfToken extra, const SdfPath* target) const;
    // The held node of a child or property element; the empty path when none.
    SdfPath append_if_held(Kind kind, const TfToken& name) const;
    Kind kind() const;
    // Appends the last element of `element` to this path.
    SdfPath append_like(const SdfPath& element) const;
    static void retain(const Node* node) noexcept;
    static void release(const Node* node) noexcept;
    const Node* node_ = nullptr;
};

// A layer may hold a path node for every spec, so nodes are kept small: the
// table's hash is computed from the key when needed rather than stored, the
// whole-path text, which most nodes never need, lives in a side table (only
// nodes whose text was asked for pay for it), and a node is only as long as
// its element: prims and properties have a name and nothing more, while a
// variant selection or a target path lives in a longer node that extends
// this one (see path.cpp).
struct SdfPath::Node {
    static constexpr std::uint8_t kAbsolute = 1;  // set before the node is shared, never changed
    static constexpr std::uint8_t kHasText = 2;   // the side table holds this node's text
    // The other six bits sketch the names of the property nodes ever made
    // under this one, a bit for each name's hash: a property lookup whose bit
    // is clear is answered without the node table (most names asked of a
    // prim are names it has no property of). Bits are set before the
    // property node can be found and are never cleared, so a clear bit is
    // always right and a set one only means "look in the table".
    static constexpr std::uint8_t kPropertySketch = 0xFC;
    static std::uint8_t property_sketch_bit(const TfToken& name) {
        // A token's hash is its text's address: neighbours in one slab differ
        // by a fixed stride, so the address is mixed before it picks a bit.
        const std::uint64_t mixed = static_cast<std::uint64_t>(name.Hash()) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::uint8_t>(4u << ((mixed >> 32) % 6));
    }

    mutable std::atomic<std::uint32_t> refs{1};
    const Kind kind;
    mutable std::atomic<std::uint8_t> flags{0};
    std::uint16_t depth = 0;  // elements below the root; paths are capped well below 65536
    const Node* parent = nullptr;  // holds a reference
    TfToken name;  // prim/property name, variant set name
    Node* next_in_table = nullptr;  // the node table's chain; guarded by its shard's lock

    explicit Node(Kind k) : kind(k) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    bool has_selection() const { return kind == Kind::VariantSelection; }
    bool has_target() const { return kind == Kind::Target || kind == Kind::Mapper; }
    bool absolute() const { return flags.load(std::memory_order_relaxed) & kAbsolute; }
    // The hash the node table files this node under.
    std::size_t hash_in_table() const;
};
static_assert(sizeof(SdfPath::Node) <= 32, "a path node is allocated for every spec: keep it small");

inline void SdfPath::retain(const Node* node) noexcept {
    if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
}

using SdfPathVector = std::vector<SdfPath>;

struct SdfPathHash {
    std::size_t operator()(const SdfPath& path) const { return path.Hash(); }
};

}  // namespace tovel::usd

template <>
struct std::hash<tovel::usd::SdfPath> {
    std::size_t operator()(const tovel::usd::SdfPath& path) const { return path.Hash(); }
};
