/*
 * Shows a shared, read-only prim table with a small layer of changed prims on top. Reads find the
 * entry in the table and then prefer the changed copy, while patch writes to that layer alone, so
 * other holders of the table do not see the edits. The set of paths comes from the table and patch
 * never adds to it.
 */
#include "apps/usd_editor/model/stores/stage_prim_index.hpp"

#include <deque>
#include <stdexcept>
#include <utility>

namespace tovel::editor {
namespace {

struct HeldIndex {
    std::deque<std::string> keys;  // a deque: the table views them, so they never move
    PrimList prims;
    PrimTable table;
};

}  // namespace

StagePrimIndex::const_iterator::reference StagePrimIndex::const_iterator::operator*() const {
    return {at_->first, index_->shown(at_->first, *at_->second.prim)};
}

StagePrimIndex::StagePrimIndex() : table_(std::make_shared<const PrimTable>()) {}

StagePrimIndex::StagePrimIndex(std::shared_ptr<const PrimTable> table) : StagePrimIndex() {
    if (table) table_ = std::move(table);
}

StagePrimIndex StagePrimIndex::holding(Table table) {
    auto held = std::make_shared<HeldIndex>();
    held->prims.reserve(table.size());
    // Each key and prim is stored in the held object before the table is given them, because the
    // table refers to them there and not to the argument.
    for (auto& [path, prim] : table) {
        held->prims.push_back(std::move(prim));
        held->table.assign(held->keys.emplace_back(path), held->prims.back());
    }
    // The pointer shows the table but shares ownership of the whole HeldIndex, so the keys and
    // prims live as long as the table is in use.
    return StagePrimIndex(std::shared_ptr<const PrimTable>(held, &held->table));
}

const UsdPrimDetail& StagePrimIndex::shown(std::string_view key, const UsdPrimDetail& prim) const {
    // Skips hashing the key in the usual case of an index without changes.
    if (!changed_.empty()) {
        if (const auto found = changed_.find(key); found != changed_.end()) return found->second;
    }
    return prim;
}

const UsdPrimDetail* StagePrimIndex::find(const std::string& path) const {
    const auto* entry = table_->entry(path);
    return entry ? &shown(entry->first, *entry->second.prim) : nullptr;
}

const UsdPrimDetail& StagePrimIndex::at(const std::string& path) const {
    if (const UsdPrimDetail* prim = find(path)) return *prim;
    throw std::out_of_range("no prim at " + path);
}

StagePrimIndex::Table StagePrimIndex::toTable() const {
    Table table;
    table.reserve(size());
    for (const auto& [path, prim] : *this) table.emplace(path, prim);
    return table;
}

bool StagePrimIndex::patch(const std::string& path, const std::function<bool(UsdPrimDetail&)>& change) {
    if (const auto found = changed_.find(path); found != changed_.end()) return change(found->second);
    const auto* entry = table_->entry(path);
    if (entry == nullptr) return false;
    UsdPrimDetail prim = *entry->second.prim;
    if (!change(prim)) return false;
    // Keyed by the table's own key, not by `path`: the map holds views, and the caller's string
    // may be gone after the call.
    changed_.insert_or_assign(entry->first, std::move(prim));
    return true;
}

}  // namespace tovel::editor
