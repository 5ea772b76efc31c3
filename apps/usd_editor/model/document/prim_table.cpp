#include "apps/usd_editor/model/document/prim_table.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovel::editor {
namespace {

std::string_view pathOf(const UsdPrimDetail& prim) { return prim.path; }
std::string_view entityPathOf(const UsdPrimDetail& prim) { return prim.entityPath; }

}  // namespace

void PrimTable::assign(std::string_view key, const UsdPrimDetail& prim) {
    // The key views the winning prim's own text, so it lives as long as the
    // prim it names, whichever prims holding it go.
    const auto [entry, made] = hits_.claim(key);
    entry->second = Hit{&prim, made ? 1 : entry->second.holders + 1};
}

PrimTable PrimTable::build(const PrimList& prims, KeyOf keyOf) {
    PrimTable table;
    table.hits_.reserve(prims.size());
    for (const UsdPrimDetail& prim : prims) {
        const std::string_view key = keyOf(prim);
        if (!key.empty()) table.assign(key, prim);
    }
    return table;
}

PrimListChange PrimListChange::between(const PrimList& before, const PrimList& after) {
    PrimListChange change;
    PrimList::compare(
        before, after, [&](const UsdPrimDetail& prim) { change.removed.push_back(&prim); },
        [&](const UsdPrimDetail& prim) { change.added.push_back(&prim); });
    return change;
}

PrimTable PrimTable::patched(const PrimTable& previous, const PrimListChange& change, const PrimList& after,
                             KeyOf keyOf) {
    const std::vector<const UsdPrimDetail*>& removed = change.removed;
    const std::vector<const UsdPrimDetail*>& added = change.added;
    // Past a quarter of the list, building afresh costs less than patching.
    if ((removed.size() + added.size()) * 4 > after.size()) return build(after, keyOf);

    PrimTable table;
    table.hits_ = previous.hits_;
    // Keys whose last holder only the list's order can tell (a part of an
    // entity changed on its own, when the parts share the entity's path):
    // counted again from the list once the rest is done.
    std::vector<std::string> recount;
    const auto countAgain = [&](std::string_view key) {
        if (std::find(recount.begin(), recount.end(), key) == recount.end()) recount.emplace_back(key);
    };
    for (const UsdPrimDetail* prim : removed) {
        const std::string_view key = keyOf(*prim);
        if (key.empty()) continue;
        const Hits::Entry* found = table.hits_.find(key);
        if (found == nullptr) return build(after, keyOf);  // not the table of `before`
        Hit hit = found->second;
        --hit.holders;
        if (hit.prim == prim && hit.holders != 0) {
            countAgain(key);
        } else if (hit.prim == prim) {
            table.hits_.erase(key);
        } else {
            table.hits_.replace(found->first, hit);
        }
    }
    std::unordered_set<const UsdPrimDetail*> fresh(added.begin(), added.end());
    for (const UsdPrimDetail* prim : added) {
        const std::string_view key = keyOf(*prim);
        if (key.empty()) continue;
        const Hits::Entry* found = table.hits_.find(key);
        // A prim added after another added prim of its key comes after it in
        // the list, and wins; against a prim that stayed, only the list's
        // order can tell.
        if (found != nullptr && fresh.count(found->second.prim) == 0) {
            countAgain(key);
            continue;
        }
        table.assign(key, *prim);
    }
    if (recount.empty()) return table;
    // One walk of the list comparing keys, cheaper than building the table
    // afresh while the keys are few.
    if (recount.size() > 8) return build(after, keyOf);
    for (const std::string& key : recount) table.hits_.erase(key);
    for (const UsdPrimDetail& prim : after) {
        const std::string_view key = keyOf(prim);
        if (key.empty()) continue;
        for (const std::string& each : recount) {
            if (key == each) table.assign(key, prim);
        }
    }
    return table;
}

PrimTable PrimTable::byPath(const PrimList& prims) { return build(prims, pathOf); }
PrimTable PrimTable::byEntityPath(const PrimList& prims) { return build(prims, entityPathOf); }

PrimTable PrimTable::byPathPatched(const PrimTable& previous, const PrimListChange& change, const PrimList& after) {
    return patched(previous, change, after, pathOf);
}
PrimTable PrimTable::byEntityPathPatched(const PrimTable& previous, const PrimListChange& change,
                                         const PrimList& after) {
    return patched(previous, change, after, entityPathOf);
}

}  // namespace tovel::editor
