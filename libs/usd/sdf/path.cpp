#include "libs/usd/sdf/path.hpp"

#include "libs/usd/tf/intern_table.hpp"
#include "libs/usd/tf/slab_pool.hpp"
#include "libs/usd/tf/unicode.hpp"

#include <algorithm>
#include <mutex>

namespace tovel::usd {
namespace {

using Kind = SdfPath::Kind;
constexpr int kMaxTargetNesting = 8;
// Parents are shared links; a bounded chain keeps building, comparing and
// freeing a path from a hostile file cheap and off the edge of the stack.
constexpr std::size_t kMaxPathDepth = 4096;
static_assert(kMaxPathDepth < 65536, "a node keeps its depth in 16 bits");

// Variant names are looser than identifiers: they may start with a digit
// and hold '|' and '-'; bytes beyond ASCII are taken as they come.
bool variant_char(unsigned char c) {
    return c == '_' || c == '|' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c >= 0x80;
}

// Prim and property names: "_" or XID_Start, then XID_Continue.
std::size_t scan_identifier(std::string_view s, std::size_t pos) { return TfScanIdentifier(s, pos); }

std::size_t scan_namespaced(std::string_view s, std::size_t pos) {
    std::size_t end = scan_identifier(s, pos);
    if (end == pos) return pos;
    while (end < s.size() && s[end] == ':') {
        std::size_t next = scan_identifier(s, end + 1);
        if (next == end + 1) return pos;  // empty namespace part
        end = next;
    }
    return end;
}

// The longer nodes: a variant selection's or a target's element holds one
// more thing than its name. Made and freed as their own type (only the node
// table below does either), read through the accessors below.
struct SelectionNode : SdfPath::Node {
    explicit SelectionNode(Kind k) : Node(k) {}
    TfToken selection;
};
struct TargetNode : SdfPath::Node {
    explicit TargetNode(Kind k) : Node(k) {}
    const SdfPath::Node* target = nullptr;  // holds a reference
};

// The selection of a variant element; empty for other nodes.
const TfToken& selection_of(const SdfPath::Node& n) {
    static const TfToken none;
    return n.has_selection() ? static_cast<const SelectionNode&>(n).selection : none;
}
// The target of a Target or Mapper element; null for other nodes.
const SdfPath::Node* target_of(const SdfPath::Node& n) {
    return n.has_target() ? static_cast<const TargetNode&>(n).target : nullptr;
}

// The canonical text, built element by element from the root. Only the
// path asked for is interned: interning every prefix of a deep path read
// from a file would cost its length times its depth, for good.
std::string build_text(const SdfPath::Node* node);

// The interned text of the whole path, built on first use and kept in the
// side table until the node is freed.
const TfToken& node_text(const SdfPath::Node* node);

std::string build_text(const SdfPath::Node* node) {
    std::vector<const SdfPath::Node*> chain;
    for (const SdfPath::Node* n = node; n; n = n->parent) chain.push_back(n);
    std::string s = chain.back()->kind == Kind::AbsoluteRoot ? "/" : ".";
    Kind previous = chain.back()->kind;
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        const SdfPath::Node& n = **it;
        const std::string& name = n.name.GetString();
        switch (n.kind) {
            case Kind::Prim:
                if (previous == Kind::Reflexive) s = name;
                else if (previous == Kind::AbsoluteRoot || previous == Kind::VariantSelection) s += name;
                else s += "/" + name;
                break;
            case Kind::Parent:
                if (previous == Kind::Reflexive) s = "..";
                else s += "/..";
                break;
            case Kind::VariantSelection:
                s += "{" + name + "=" + selection_of(n).GetString() + "}";
                break;
            case Kind::Property:
                if (previous == Kind::Reflexive) s = "." + name;
                else s += "." + name;
                break;
            case Kind::Target:
                s += "[" + node_text(target_of(n)).GetString() + "]";
                break;
            case Kind::Mapper:
                s += ".mapper[" + node_text(target_of(n)).GetString() + "]";
                break;
            case Kind::RelationalAttribute:
            case Kind::MapperArg:
                s += "." + name;
                break;
            case Kind::Expression:
                s += ".expression";
                break;
            case Kind::AbsoluteRoot:
            case Kind::Reflexive:
                break;
        }
        previous = n.kind;
    }
    return s;
}

bool is_prim_like(Kind k) {
    return k == Kind::AbsoluteRoot || k == Kind::Reflexive || k == Kind::Prim || k == Kind::Parent;
}

}  // namespace

// ---- construction -------------------------------------------------------

namespace {

// ---- the node table ----------------------------------------------------------
//
// Nodes are interned by their element and parent. A node's count rises from
// zero only through a lookup under its shard's lock, and the thread that
// drops what may be the last reference decides under that same lock, so a
// node is never found and freed at once.

struct NodeKey {
    const SdfPath::Node* parent;
    Kind kind;
    const TfToken* name;
    const TfToken* extra;
    const SdfPath::Node* target;
};

std::size_t key_hash(const SdfPath::Node* parent, Kind kind, const TfToken& name, const TfToken& extra,
                     const SdfPath::Node* target) {
    std::size_t h = std::hash<const void*>()(parent);
    auto mix = [&](std::size_t v) { h = (h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2))); };
    mix(std::size_t(kind));
    mix(name.Hash());
    mix(extra.Hash());
    mix(std::hash<const void*>()(target));
    return h;
}

}  // namespace

std::size_t SdfPath::Node::hash_in_table() const {
    return key_hash(parent, kind, name, selection_of(*this), target_of(*this));
}

namespace {

// ---- the text table ---------------------------------------------------------
//
// Texts of nodes, keyed by the node's address. An entry is added by the first
// thread to finish building a node's text (a thread that loses the race
// drops its copy and returns the winner's, so every caller gets one token)
// and removed while the node's shard lock is held during its free, so the
// address is never reused while the entry exists. Lock order: node shard,
// then text shard; token locks are taken under neither text lock.

struct TextEntry {
    const SdfPath::Node* node;
    TfToken text;
    TextEntry* next_in_table = nullptr;  // guarded by its shard's lock
    std::size_t hash_in_table() const { return std::hash<const void*>()(node); }
};

struct TextShard {
    std::mutex mutex;
    TfInternTable<TextEntry> entries;
    TfSlabPool<TextEntry> pool;
};

constexpr std::size_t kTextShards = 64;

TextShard& text_shard(const SdfPath::Node* node) {
    static TextShard* table = new TextShard[kTextShards];  // never destroyed: paths may outlive static destructors
    // Nodes are 8-byte aligned and neighbours share a slab: skip the low
    // bits so that consecutive nodes spread over the shards.
    return table[(reinterpret_cast<std::uintptr_t>(node) >> 6) % kTextShards];
}

TextEntry* find_text(TextShard& shard, const SdfPath::Node* node) {
    return shard.entries.find(std::hash<const void*>()(node), [node](const TextEntry& e) { return e.node == node; });
}

// Called with the node's shard lock held, once its count is zero.
void forget_text(const SdfPath::Node* node) {
    TextShard& shard = text_shard(node);
    TfToken text;
    {
        std::lock_guard lock(shard.mutex);
        TextEntry* entry = find_text(shard, node);
        if (!entry) return;
        shard.entries.erase(entry);
        text = std::move(entry->text);
        entry->~TextEntry();
        shard.pool.deallocate(entry);
    }
    // `text` may be the token's last holder: it is released here, outside
    // the text lock.
}

const TfToken& node_text(const SdfPath::Node* node) {
    TextShard& shard = text_shard(node);
    if (node->flags.load(std::memory_order_relaxed) & SdfPath::Node::kHasText) {
        std::lock_guard lock(shard.mutex);
        if (TextEntry* entry = find_text(shard, node)) return entry->text;
    }
    // Built without the lock: a target's text may be built on the way, and
    // interning takes the token table's locks.
    TfToken built(build_text(node));
    std::lock_guard lock(shard.mutex);
    if (TextEntry* entry = find_text(shard, node)) return entry->text;  // `built` is dropped after the unlock
    auto* entry = new (shard.pool.allocate()) TextEntry{node, std::move(built)};
    shard.entries.insert(entry);
    node->flags.fetch_or(SdfPath::Node::kHasText, std::memory_order_relaxed);
    return entry->text;
}

bool same_key(const SdfPath::Node* n, const NodeKey& k) {
    if (n->parent != k.parent || n->kind != k.kind || n->name != *k.name) return false;
    return n->has_target() ? target_of(*n) == k.target : selection_of(*n) == *k.extra;
}

// Room for either longer node.
struct LongNodeSlot {
    alignas(std::max(alignof(SelectionNode), alignof(TargetNode)))
        unsigned char bytes[std::max(sizeof(SelectionNode), sizeof(TargetNode))];
};

struct NodeShard {
    std::mutex mutex;
    TfInternTable<SdfPath::Node> nodes;
    TfSlabPool<SdfPath::Node> pool;       // where this shard's nodes live
    TfSlabPool<LongNodeSlot> long_pool;  // and its selection and target nodes
};

constexpr std::size_t kNodeShards = 64;

NodeShard* node_shards() {
    static NodeShard* table = new NodeShard[kNodeShards];  // never destroyed: paths may outlive static destructors
    return table;
}

NodeShard& node_shard(std::size_t hash) { return node_shards()[(hash >> 5) % kNodeShards]; }

// The node for this element under `parent`, with one reference for the caller.
const SdfPath::Node* intern_node(const SdfPath::Node* parent, Kind kind, TfToken name, TfToken extra,
                                 const SdfPath::Node* target) {
    // A node holds a selection, a target or neither: the key holds only that.
    if (kind != Kind::VariantSelection) extra = TfToken();
    if (kind != Kind::Target && kind != Kind::Mapper) target = nullptr;
    std::size_t hash = key_hash(parent, kind, name, extra, target);
    NodeShard& shard = node_shard(hash);
    std::lock_guard lock(shard.mutex);
    NodeKey key{parent, kind, &name, &extra, target};
    if (SdfPath::Node* found = shard.nodes.find(hash, [&](const SdfPath::Node& n) { return same_key(&n, key); })) {
        found->refs.fetch_add(1, std::memory_order_relaxed);
        return found;
    }
    SdfPath::Node* node;
    if (kind == Kind::VariantSelection) {
        auto* selection = new (shard.long_pool.allocate()) SelectionNode(kind);
        selection->selection = std::move(extra);
        node = selection;
    } else if (kind == Kind::Target || kind == Kind::Mapper) {
        auto* targeting = new (shard.long_pool.allocate()) TargetNode(kind);
        targeting->target = target;
        if (target) target->refs.fetch_add(1, std::memory_order_relaxed);
        node = targeting;
    } else {
        node = new (shard.pool.allocate()) SdfPath::Node(kind);
    }
    node->parent = parent;
    if (parent) parent->refs.fetch_add(1, std::memory_order_relaxed);
    // Before the node joins the table: a lookup that finds the bit clear
    // may then rightly say the property is held by no path.
    if (kind == Kind::Property && parent) {
        parent->flags.fetch_or(SdfPath::Node::property_sketch_bit(name), std::memory_order_release);
    }
    bool absolute = parent ? parent->absolute() : kind == Kind::AbsoluteRoot;
    node->flags.store(absolute ? SdfPath::Node::kAbsolute : 0, std::memory_order_relaxed);
    node->depth = parent ? std::uint16_t(parent->depth + 1) : 0;
    node->name = std::move(name);
    shard.nodes.insert(node);
    return node;
}

// The node for this child or property element under `parent` when it
// exists, with one reference for the caller; null, with nothing made, else.
const SdfPath::Node* find_node(const SdfPath::Node* parent, Kind kind, const TfToken& name) {
    if (kind == Kind::Property &&
        !(parent->flags.load(std::memory_order_acquire) & SdfPath::Node::property_sketch_bit(name))) {
        return nullptr;
    }
    const TfToken none;
    const std::size_t hash = key_hash(parent, kind, name, none, nullptr);
    NodeShard& shard = node_shard(hash);
    std::lock_guard lock(shard.mutex);
    const NodeKey key{parent, kind, &name, &none, nullptr};
    SdfPath::Node* found = shard.nodes.find(hash, [&](const SdfPath::Node& n) { return same_key(&n, key); });
    // A node in the table has a holder: its last reference goes under this lock.
    if (found) found->refs.fetch_add(1, std::memory_order_relaxed);
    return found;
}

// Drops one reference. When it was the last, the node leaves the table and
// is freed (under its shard's lock, which guards the shard's pool), and
// `parent` and `target` get the nodes it held references to: the caller
// drops those. False when the node lives on.
bool drop_reference(const SdfPath::Node* node, const SdfPath::Node*& parent, const SdfPath::Node*& target) {
    std::uint32_t refs = node->refs.load(std::memory_order_relaxed);
    while (refs > 1)
        if (node->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel)) return false;
    NodeShard& shard = node_shard(node->hash_in_table());
    std::lock_guard lock(shard.mutex);
    if (node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    shard.nodes.erase(node);
    // The text goes before the slot does: a node made in this slot next
    // must never find the old one's text.
    if (node->flags.load(std::memory_order_relaxed) & SdfPath::Node::kHasText) forget_text(node);
    parent = node->parent;
    target = target_of(*node);
    auto* owned = const_cast<SdfPath::Node*>(node);
    if (owned->has_selection()) {
        auto* selection = static_cast<SelectionNode*>(owned);
        selection->~SelectionNode();
        shard.long_pool.deallocate(selection);
    } else if (owned->has_target()) {
        auto* targeting = static_cast<TargetNode*>(owned);
        targeting->~TargetNode();
        shard.long_pool.deallocate(targeting);
    } else {
        owned->~Node();
        shard.pool.deallocate(owned);
    }
    return true;
}

}  // namespace

void SdfPath::release(const Node* node) noexcept {
    // Up the parent chain in a loop: a deep path frees without deep recursion.
    // Targets recurse, but target nesting is bounded by the parser.
    const Node* parent = nullptr;
    const Node* target = nullptr;
    while (node && drop_reference(node, parent, target)) {
        release(target);
        node = parent;
    }
}

std::size_t SdfPath::NodeCount() {
    std::size_t count = 0;
    for (std::size_t i = 0; i < kNodeShards; ++i) {
        std::lock_guard lock(node_shards()[i].mutex);
        count += node_shards()[i].nodes.size();
    }
    return count;
}

const SdfPath& SdfPath::AbsoluteRootPath() {
    static const SdfPath root(intern_node(nullptr, Kind::AbsoluteRoot, {}, {}, nullptr), Adopt{});
    return root;
}

const SdfPath& SdfPath::ReflexiveRelativePath() {
    static const SdfPath dot(intern_node(nullptr, Kind::Reflexive, {}, {}, nullptr), Adopt{});
    return dot;
}

const SdfPath& SdfPath::EmptyPath() {
    static const SdfPath empty;
    return empty;
}

SdfPath SdfPath::append(Kind kind, TfToken name, TfToken extra, const SdfPath* target) const {
    if (!node_ || node_->depth >= kMaxPathDepth) return {};
    if (kind == Kind::AbsoluteRoot || kind == Kind::Reflexive) return {};
    return SdfPath(intern_node(node_, kind, std::move(name), std::move(extra), target ? target->node_ : nullptr),
                   Adopt{});
}

SdfPath::Kind SdfPath::kind() const { return node_ ? node_->kind : Kind::Reflexive; }

SdfPath SdfPath::AppendChild(const TfToken& name) const {
    if (!node_ || !IsValidIdentifier(name.GetString())) return {};
    if (!is_prim_like(node_->kind) && node_->kind != Kind::VariantSelection) return {};
    return append(Kind::Prim, name, {}, nullptr);
}

SdfPath SdfPath::AppendParentPath() const {
    if (!node_) return {};
    if (node_->kind == Kind::Reflexive || node_->kind == Kind::Parent) return append(Kind::Parent, TfToken(".."), {}, nullptr);
    return GetParentPath();
}

SdfPath SdfPath::AppendProperty(const TfToken& name) const {
    if (!node_ || !IsValidNamespacedIdentifier(name.GetString())) return {};
    if (node_->kind == Kind::AbsoluteRoot) return {};
    if (!is_prim_like(node_->kind) && node_->kind != Kind::VariantSelection) return {};
    return append(Kind::Property, name, {}, nullptr);
}

SdfPath SdfPath::append_if_held(Kind kind, const TfToken& name) const {
    if (!node_ || node_->depth >= kMaxPathDepth) return {};
    return SdfPath(find_node(node_, kind, name), Adopt{});
}

SdfPath SdfPath::AppendChildIfHeld(const TfToken& name) const {
    if (!node_ || (!is_prim_like(node_->kind) && node_->kind != Kind::VariantSelection)) return {};
    SdfPath held = append_if_held(Kind::Prim, name);
    // A name AppendChild refuses is refused here too.
    if (held.IsEmpty() || !IsValidIdentifier(name.GetString())) return {};
    return held;
}

SdfPath SdfPath::AppendPropertyIfHeld(const TfToken& name) const {
    if (!node_ || node_->kind == Kind::AbsoluteRoot) return {};
    if (!is_prim_like(node_->kind) && node_->kind != Kind::VariantSelection) return {};
    SdfPath held = append_if_held(Kind::Property, name);
    if (held.IsEmpty() || !IsValidNamespacedIdentifier(name.GetString())) return {};
    return held;
}

SdfPath SdfPath::AppendVariantSelection(const std::string& set, const std::string& selection) const {
    if (!node_ || (node_->kind != Kind::Prim && node_->kind != Kind::VariantSelection)) return {};
    if (!IsValidVariantIdentifier(set)) return {};
    if (!selection.empty() && !IsValidVariantIdentifier(selection)) return {};
    return append(Kind::VariantSelection, TfToken(set), TfToken(selection), nullptr);
}

SdfPath SdfPath::AppendTarget(const SdfPath& target) const {
    if (!node_ || node_->kind != Kind::Property || target.IsEmpty()) return {};
    return append(Kind::Target, {}, {}, &target);
}

SdfPath SdfPath::AppendRelationalAttribute(const TfToken& name) const {
    if (!node_ || node_->kind != Kind::Target || !IsValidNamespacedIdentifier(name.GetString())) return {};
    return append(Kind::RelationalAttribute, name, {}, nullptr);
}

SdfPath SdfPath::AppendMapper(const SdfPath& target) const {
    if (!node_ || node_->kind != Kind::Property || target.IsEmpty()) return {};
    return append(Kind::Mapper, {}, {}, &target);
}

SdfPath SdfPath::AppendMapperArg(const TfToken& name) const {
    if (!node_ || node_->kind != Kind::Mapper || !IsValidIdentifier(name.GetString())) return {};
    return append(Kind::MapperArg, name, {}, nullptr);
}

SdfPath SdfPath::AppendExpression() const {
    if (!node_ || node_->kind != Kind::Property) return {};
    return append(Kind::Expression, {}, {}, nullptr);
}

SdfPath SdfPath::AppendElementString(std::string_view element) const {
    if (element.empty()) return {};
    if (element[0] == '{') {
        auto eq = element.find('=');
        if (eq == std::string_view::npos || element.back() != '}') return {};
        return AppendVariantSelection(std::string(element.substr(1, eq - 1)),
                                      std::string(element.substr(eq + 1, element.size() - eq - 2)));
    }
    if (element[0] == '.') return AppendProperty(TfToken(element.substr(1)));
    if (element == "..") return AppendParentPath();
    return AppendChild(TfToken(element));
}

// ---- parsing --------------------------------------------------------------

namespace {

struct Parser {
    std::string_view s;
    std::size_t pos = 0;
    int nesting = 0;
    std::string error;

    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    bool at(char c) const { return pos < s.size() && s[pos] == c; }

    std::optional<SdfPath> bracketed() {
        // pos is on '['; find the matching ']' and parse what is inside.
        std::size_t depth = 0, i = pos;
        for (; i < s.size(); ++i) {
            if (s[i] == '[') ++depth;
            else if (s[i] == ']' && --depth == 0) break;
        }
        if (i >= s.size()) {
            fail("unterminated '['");
            return std::nullopt;
        }
        if (nesting >= kMaxTargetNesting) {
            fail("target paths nested too deeply");
            return std::nullopt;
        }
        Parser inner{s.substr(pos + 1, i - pos - 1), 0, nesting + 1, std::string()};
        auto target = inner.parse();
        if (!target) {
            fail("bad target path: " + inner.error);
            return std::nullopt;
        }
        pos = i + 1;
        return target;
    }

    std::optional<SdfPath> property_part(SdfPath path) {
        // pos is on '.'
        ++pos;
        std::size_t end = scan_namespaced(s, pos);
        if (end == pos) return fail("expected a property name at offset " + std::to_string(pos)), std::nullopt;
        path = path.AppendProperty(TfToken(s.substr(pos, end - pos)));
        if (path.IsEmpty()) return fail("a property cannot follow this element"), std::nullopt;
        pos = end;
        if (pos == s.size()) return path;
        if (at('[')) {
            auto target = bracketed();
            if (!target) return std::nullopt;
            path = path.AppendTarget(*target);
            if (pos == s.size()) return path;
            if (!at('.')) return fail("unexpected text after target"), std::nullopt;
            ++pos;
            end = scan_namespaced(s, pos);
            if (end == pos) return fail("expected a relational attribute name"), std::nullopt;
            path = path.AppendRelationalAttribute(TfToken(s.substr(pos, end - pos)));
            pos = end;
            if (pos != s.size()) return fail("unexpected text after relational attribute"), std::nullopt;
            return path;
        }
        if (!at('.')) return fail("unexpected character at offset " + std::to_string(pos)), std::nullopt;
        ++pos;
        end = scan_identifier(s, pos);
        std::string_view word = s.substr(pos, end - pos);
        pos = end;
        if (word == "expression" && pos == s.size()) return path.AppendExpression();
        if (word == "mapper" && at('[')) {
            auto target = bracketed();
            if (!target) return std::nullopt;
            path = path.AppendMapper(*target);
            if (pos == s.size()) return path;
            if (!at('.')) return fail("unexpected text after mapper"), std::nullopt;
            ++pos;
            end = scan_identifier(s, pos);
            if (end == pos || end != s.size()) return fail("bad mapper argument name"), std::nullopt;
            return path.AppendMapperArg(TfToken(s.substr(pos, end - pos)));
        }
        return fail("a property name cannot contain '.'"), std::nullopt;
    }

    std::optional<SdfPath> parse() {
        if (s.empty()) return fail("empty path"), std::nullopt;
        SdfPath path;
        if (s[0] == '/') {
            path = SdfPath::AbsoluteRootPath();
            pos = 1;
            if (pos == s.size()) return path;
        } else {
            path = SdfPath::ReflexiveRelativePath();
            if (s == ".") return path;
            while (s.substr(pos, 2) == "..") {
                path = path.AppendParentPath();
                if (path.IsEmpty()) return fail("path has too many elements"), std::nullopt;
                pos += 2;
                if (pos == s.size()) return path;
                if (at('/')) {
                    ++pos;
                    if (pos == s.size()) return fail("path ends with '/'"), std::nullopt;
                    continue;
                }
                if (at('.')) return property_part(path);
                return fail("unexpected character after '..'"), std::nullopt;
            }
            if (at('.')) return property_part(path);
        }
        for (;;) {
            std::size_t end = scan_identifier(s, pos);
            if (end == pos) return fail("expected a prim name at offset " + std::to_string(pos)), std::nullopt;
            path = path.AppendChild(TfToken(s.substr(pos, end - pos)));
            if (path.IsEmpty()) return fail("path has too many elements"), std::nullopt;
            pos = end;
            bool after_variant = false;
            while (at('{')) {
                std::size_t close = s.find('}', pos);
                std::size_t eq = s.find('=', pos);
                if (close == std::string_view::npos || eq == std::string_view::npos || eq > close)
                    return fail("malformed variant selection"), std::nullopt;
                path = path.AppendVariantSelection(std::string(s.substr(pos + 1, eq - pos - 1)),
                                                   std::string(s.substr(eq + 1, close - eq - 1)));
                if (path.IsEmpty()) return fail("bad variant set or variant name"), std::nullopt;
                pos = close + 1;
                after_variant = true;
            }
            if (pos == s.size()) return path;
            if (after_variant && scan_identifier(s, pos) != pos) continue;
            if (at('/') && !after_variant) {
                ++pos;
                if (pos == s.size()) return fail("path ends with '/'"), std::nullopt;
                continue;
            }
            if (at('.')) return property_part(path);
            return fail("unexpected character at offset " + std::to_string(pos)), std::nullopt;
        }
    }
};

}  // namespace

std::optional<SdfPath> SdfPath::FromString(std::string_view text, std::string* error_out) {
    Parser parser{text, 0, 0, std::string()};
    auto path = parser.parse();
    if (!path && error_out) *error_out = parser.error;
    return path;
}

SdfPath::SdfPath(std::string_view text) {
    if (auto path = FromString(text)) *this = std::move(*path);
}

bool SdfPath::IsValidIdentifier(std::string_view name) {
    return !name.empty() && scan_identifier(name, 0) == name.size();
}

bool SdfPath::IsValidNamespacedIdentifier(std::string_view name) {
    return !name.empty() && scan_namespaced(name, 0) == name.size();
}

bool SdfPath::IsValidVariantIdentifier(std::string_view name) {
    if (name.empty()) return false;
    std::size_t i = name[0] == '.' ? 1 : 0;
    if (i == name.size()) return false;
    for (; i < name.size(); ++i)
        if (!variant_char(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// ---- queries ---------------------------------------------------------------

const TfToken& SdfPath::GetToken() const {
    static const TfToken empty;
    return node_ ? node_text(node_) : empty;
}
const std::string& SdfPath::GetString() const { return GetToken().GetString(); }

bool SdfPath::IsAbsolutePath() const { return node_ && node_->absolute(); }
bool SdfPath::IsAbsoluteRootPath() const { return node_ && node_->kind == Kind::AbsoluteRoot; }
bool SdfPath::IsPrimPath() const {
    return node_ && (node_->kind == Kind::Prim || node_->kind == Kind::Parent || node_->kind == Kind::Reflexive);
}
bool SdfPath::IsAbsoluteRootOrPrimPath() const {
    return node_ && (node_->kind == Kind::AbsoluteRoot || node_->kind == Kind::Prim);
}
bool SdfPath::IsRootPrimPath() const {
    return node_ && node_->kind == Kind::Prim && node_->parent->kind == Kind::AbsoluteRoot;
}
bool SdfPath::IsPrimVariantSelectionPath() const { return node_ && node_->kind == Kind::VariantSelection; }
bool SdfPath::ContainsPrimVariantSelection() const {
    for (const Node* n = node_; n; n = n->parent)
        if (n->kind == Kind::VariantSelection) return true;
    return false;
}
bool SdfPath::IsPropertyPath() const {
    return node_ && (node_->kind == Kind::Property || node_->kind == Kind::RelationalAttribute);
}
bool SdfPath::IsPrimPropertyPath() const { return node_ && node_->kind == Kind::Property; }
bool SdfPath::IsNamespacedPropertyPath() const {
    return IsPropertyPath() && node_->name.GetString().find(':') != std::string::npos;
}
bool SdfPath::IsTargetPath() const { return node_ && node_->kind == Kind::Target; }
bool SdfPath::IsRelationalAttributePath() const { return node_ && node_->kind == Kind::RelationalAttribute; }
bool SdfPath::IsMapperPath() const { return node_ && node_->kind == Kind::Mapper; }
bool SdfPath::ContainsTargetPath() const {
    for (const Node* n = node_; n; n = n->parent)
        if (n->kind == Kind::Target || n->kind == Kind::Mapper) return true;
    return false;
}

std::size_t SdfPath::GetPathElementCount() const { return node_ ? node_->depth : 0; }

const TfToken& SdfPath::GetNameToken() const {
    static const TfToken empty;
    static const TfToken* expression = new TfToken("expression");  // never freed: paths outlive statics
    if (!node_) return empty;
    switch (node_->kind) {
        case Kind::Prim:
        case Kind::Property:
        case Kind::RelationalAttribute:
        case Kind::MapperArg:
        case Kind::Parent:
            return node_->name;
        case Kind::VariantSelection:
            return selection_of(*node_);
        case Kind::Expression:
            return *expression;
        default:
            return empty;
    }
}

std::string SdfPath::GetElementString() const {
    if (!node_) return {};
    switch (node_->kind) {
        case Kind::Prim:
        case Kind::Parent:
            return node_->name.GetString();
        case Kind::Property:
        case Kind::RelationalAttribute:
        case Kind::MapperArg:
            return "." + node_->name.GetString();
        case Kind::VariantSelection:
            return "{" + node_->name.GetString() + "=" + selection_of(*node_).GetString() + "}";
        case Kind::Target:
            return "[" + SdfPath(target_of(*node_)).GetString() + "]";
        case Kind::Mapper:
            return ".mapper[" + SdfPath(target_of(*node_)).GetString() + "]";
        case Kind::Expression:
            return ".expression";
        default:
            return {};
    }
}

std::pair<std::string, std::string> SdfPath::GetVariantSelection() const {
    for (const Node* n = node_; n; n = n->parent)
        if (n->kind == Kind::VariantSelection) return {n->name.GetString(), selection_of(*n).GetString()};
    return {};
}

SdfPath SdfPath::GetTargetPath() const {
    for (const Node* n = node_; n; n = n->parent)
        if (n->has_target()) return SdfPath(target_of(*n));
    return {};
}

SdfPath SdfPath::GetParentPath() const {
    if (!node_) return {};
    if (node_->kind == Kind::AbsoluteRoot) return {};
    if (node_->kind == Kind::Reflexive || node_->kind == Kind::Parent) return append(Kind::Parent, TfToken(".."), {}, nullptr);
    return SdfPath(node_->parent);
}

SdfPath SdfPath::GetPrimPath() const {
    const Node* cur = node_;
    while (cur && !is_prim_like(cur->kind)) cur = cur->parent;
    return SdfPath(cur);
}

SdfPath SdfPath::GetPrimOrPrimVariantSelectionPath() const {
    const Node* cur = node_;
    while (cur && !is_prim_like(cur->kind) && cur->kind != Kind::VariantSelection) cur = cur->parent;
    return SdfPath(cur);
}

std::vector<SdfPath> SdfPath::GetPrefixes() const {
    std::vector<SdfPath> out;
    for (auto cur = node_; cur && cur->parent; cur = cur->parent) out.push_back(SdfPath(cur));
    std::reverse(out.begin(), out.end());
    return out;
}

bool SdfPath::HasPrefix(const SdfPath& prefix) const {
    if (!node_ || !prefix.node_) return false;
    if (prefix.node_->depth > node_->depth) return false;
    const Node* n = node_;
    while (n->depth > prefix.node_->depth) n = n->parent;
    return n == prefix.node_;
}

SdfPath SdfPath::ReplacePrefix(const SdfPath& old_prefix, const SdfPath& new_prefix) const {
    if (!HasPrefix(old_prefix) || new_prefix.IsEmpty()) return *this;
    std::vector<SdfPath> tail;
    for (auto cur = node_; cur && cur->depth > old_prefix.node_->depth; cur = cur->parent) tail.push_back(SdfPath(cur));
    SdfPath out = new_prefix;
    for (auto it = tail.rbegin(); it != tail.rend() && !out.IsEmpty(); ++it) out = out.append_like(*it);
    return out;
}

SdfPath SdfPath::StripAllVariantSelections() const {
    if (!ContainsPrimVariantSelection()) return *this;
    auto prefixes = GetPrefixes();
    SdfPath out = IsAbsolutePath() ? AbsoluteRootPath() : ReflexiveRelativePath();
    for (const auto& p : prefixes)
        if (p.node_->kind != Kind::VariantSelection) out = out.append_like(p);
    return out;
}

SdfPath SdfPath::ReplaceName(const TfToken& name) const {
    if (!node_) return {};
    SdfPath parent(node_->parent);
    if (node_->kind == Kind::Prim) return parent.AppendChild(name);
    if (node_->kind == Kind::Property) return parent.AppendProperty(name);
    if (node_->kind == Kind::RelationalAttribute) return parent.AppendRelationalAttribute(name);
    return {};
}

SdfPath SdfPath::GetCommonPrefix(const SdfPath& other) const {
    if (!node_ || !other.node_) return {};
    const Node* a = node_;
    const Node* b = other.node_;
    const Node* keep_a = node_;
    while (a->depth > b->depth) keep_a = keep_a->parent, a = keep_a;
    while (b->depth > a->depth) b = b->parent;
    while (keep_a && a != b) {
        keep_a = keep_a->parent;
        a = keep_a;
        b = b->parent;
        if (!a || !b) return {};
    }
    return SdfPath(keep_a);
}

SdfPath SdfPath::AppendPath(const SdfPath& relative) const {
    if (!node_ || relative.IsEmpty()) return {};
    if (relative.IsAbsolutePath()) return {};
    SdfPath out = *this;
    for (const auto& element : relative.GetPrefixes()) {
        out = out.append_like(element);
        if (out.IsEmpty()) return {};
    }
    return out;
}

SdfPath SdfPath::MakeAbsolutePath(const SdfPath& anchor) const {
    if (!node_ || anchor.IsEmpty() || !anchor.IsAbsolutePath()) return {};
    if (IsAbsolutePath()) return *this;
    SdfPath out = anchor;
    for (const auto& element : GetPrefixes()) {
        if (element.node_->kind == Kind::Parent) {
            out = out.GetParentPath();
        } else {
            out = out.append_like(element);
        }
        if (out.IsEmpty()) return {};
    }
    return out;
}

SdfPath SdfPath::MakeRelativePath(const SdfPath& anchor) const {
    if (!IsAbsolutePath() || !anchor.IsAbsolutePath()) return {};
    SdfPath common = GetCommonPrefix(anchor);
    SdfPath out = ReflexiveRelativePath();
    for (std::size_t d = anchor.GetPathElementCount(); d > common.GetPathElementCount(); --d) out = out.AppendParentPath();
    for (const auto& element : GetPrefixes())
        if (element.GetPathElementCount() > common.GetPathElementCount()) out = out.append_like(element);
    return out;
}

bool SdfPath::operator<(const SdfPath& other) const {
    if (node_ == other.node_) return false;
    if (!node_ || !other.node_) return !node_;
    if (node_->absolute() != other.node_->absolute()) return node_->absolute();
    // Walk both up to the elements where they part; a prefix sorts first.
    const Node* a = node_;
    const Node* b = other.node_;
    while (a->depth > b->depth) a = a->parent;
    while (b->depth > a->depth) b = b->parent;
    if (a == b) return node_->depth < other.node_->depth;
    while (a->parent != b->parent) a = a->parent, b = b->parent;
    if (a->kind == b->kind && (a->kind == Kind::Prim || a->kind == Kind::Property))
        return a->name.GetString() < b->name.GetString();
    return SdfPath(a).GetElementString() < SdfPath(b).GetElementString();
}

SdfPath SdfPath::append_like(const SdfPath& element) const {
    const Node& n = *element.node_;
    switch (n.kind) {
        case Kind::Prim: return AppendChild(n.name);
        case Kind::Parent: return AppendParentPath();
        case Kind::VariantSelection: return AppendVariantSelection(n.name.GetString(), selection_of(n).GetString());
        case Kind::Property: return AppendProperty(n.name);
        case Kind::Target: return AppendTarget(SdfPath(target_of(n)));
        case Kind::Mapper: return AppendMapper(SdfPath(target_of(n)));
        case Kind::RelationalAttribute: return AppendRelationalAttribute(n.name);
        case Kind::MapperArg: return AppendMapperArg(n.name);
        case Kind::Expression: return AppendExpression();
        default: return {};
    }
}

}  // namespace tovel::usd
