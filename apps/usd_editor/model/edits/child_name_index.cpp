#include "apps/usd_editor/model/edits/child_name_index.hpp"

#include <algorithm>

#include "apps/usd_editor/model/document/prim_table.hpp"

namespace tovel::editor {
namespace {

// The greatest text a child of the parent whose child prefix is `prefix`
// sorts below: '0' is the character after '/'.
std::string childrenBound(std::string_view prefix) {
    std::string bound(prefix);
    bound.back() = '0';
    return bound;
}

// Whether a run of the prim list whose paths lie from `least` to `greatest`
// may hold a child of the parent whose child prefix is `prefix` (`bound` its
// childrenBound). Not when both lie below one and the same child: every
// text between two that share a beginning shares it too, so the run is that
// child's subtree and holds no child of the parent. In the server's
// pre-order most runs under a parent are such subtrees, so gathering the
// names under /World does not read every prim.
bool mayHoldChild(std::string_view prefix, std::string_view bound, std::string_view least, std::string_view greatest) {
    if (greatest < prefix || bound < least) return false;
    if (!least.starts_with(prefix) || !greatest.starts_with(prefix)) return true;
    const std::string_view belowLeast = least.substr(prefix.size());
    const std::string_view belowGreatest = greatest.substr(prefix.size());
    const auto shared = std::mismatch(belowLeast.begin(), belowLeast.end(), belowGreatest.begin(), belowGreatest.end()).first;
    return std::find(belowLeast.begin(), shared, '/') == shared;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The path's child prefix (through its last '/') and its last name.
std::pair<std::string_view, std::string_view> splitLast(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

void ChildNameIndex::bringTo(const PrimList& prims, std::uint64_t version) {
    if (brought_ && version == version_) return;
    if (brought_ && !parents_.empty()) {
        const PrimListChange change = PrimListChange::between(indexed_, prims);
        if ((change.removed.size() + change.added.size()) * 4 > prims.size()) {
            parents_.clear();
        } else {
            for (const UsdPrimDetail* prim : change.removed) remove(prim->path);
            for (const UsdPrimDetail* prim : change.added) add(prim->path);
        }
    }
    indexed_ = prims;
    version_ = version;
    brought_ = true;
}

std::size_t ChildNameIndex::FoldedName::operator()(std::string_view path) const {
    // FNV-1a over the last name's bytes, lower-cased.
    std::size_t hash = 14695981039346656037ull;
    for (const char c : splitLast(path).second) {
        hash ^= static_cast<unsigned char>(lowerAscii(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool ChildNameIndex::FoldedName::operator()(std::string_view a, std::string_view b) const {
    const std::string_view x = splitLast(a).second;
    const std::string_view y = splitLast(b).second;
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](char p, char q) { return lowerAscii(p) == lowerAscii(q); });
}

bool ChildNameIndex::holds(std::string_view prefix, std::string_view lowerName, std::string_view exceptPath) {
    if (lowerName.empty() || lowerName.find('/') != std::string_view::npos) return false;
    const Names& names = namesUnder(prefix);
    std::string asked(prefix);
    asked += lowerName;
    const auto [first, last] = names.equal_range(asked);
    return std::any_of(first, last, [&](std::string_view held) { return held != exceptPath; });
}

const ChildNameIndex::Names& ChildNameIndex::namesUnder(std::string_view prefix) {
    if (const auto found = parents_.find(prefix); found != parents_.end()) return found->second;
    // The runs hold other parents' children too.
    std::vector<std::string_view> children;
    const std::string bound = childrenBound(prefix);
    indexed_.indicesWhereSpans(
        [&](std::string_view least, std::string_view greatest) { return mayHoldChild(prefix, bound, least, greatest); },
        [&](const UsdPrimDetail& prim) {
            const auto [parent, name] = splitLast(prim.path);
            if (parent == prefix && !name.empty()) children.push_back(prim.path);
            return false;
        });
    Names& names = parents_.emplace(std::string(prefix), Names{}).first->second;
    names.reserve(children.size());
    for (const std::string_view child : children) names.insert(child);
    return names;
}

void ChildNameIndex::add(std::string_view path) {
    const auto [prefix, name] = splitLast(path);
    const auto parent = parents_.find(prefix);
    if (name.empty() || parent == parents_.end()) return;
    parent->second.insert(path);
}

void ChildNameIndex::remove(std::string_view path) {
    const auto [prefix, name] = splitLast(path);
    const auto parent = parents_.find(prefix);
    if (name.empty() || parent == parents_.end()) return;
    // The view of this record's own path: a repeated path's other views
    // may be of records the list keeps, and this record goes.
    const auto [first, last] = parent->second.equal_range(path);
    auto held = std::find_if(first, last, [&](std::string_view each) { return each.data() == path.data(); });
    if (held == last) held = std::find(first, last, path);
    if (held != last) parent->second.erase(held);
}

}  // namespace tovel::editor
