#include "apps/usd_editor/hierarchy/hierarchy_sibling_orders.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tovel::editor {

namespace {

constexpr std::uint32_t kGone = std::numeric_limits<std::uint32_t>::max();
// How far past a difference the two lists are searched for where they meet
// again. A run of new or gone records longer than this is taken as that
// many records changed in place: more records placed than needed, never a
// wrong order.
constexpr std::size_t kReach = 8;

// Stable: children equal by name and path stay in their list's order.
void sortSiblings(std::vector<HierarchySiblingOrders::Sibling>& order, const SharedList<UsdPrimNode>& children) {
    using Sibling = HierarchySiblingOrders::Sibling;
    std::stable_sort(order.begin(), order.end(), [&children](const Sibling& a, const Sibling& b) {
        return compareHierarchySiblings(*a.key, children[a.index], *b.key, children[b.index]) < 0;
    });
}

}  // namespace

int compareHierarchySiblings(const StandardSortKey& aKey, const UsdPrimNode& a, const StandardSortKey& bKey,
                             const UsdPrimNode& b) {
    const int byName = aKey.compare(bKey);
    return byName != 0 ? byName : a.path.compare(b.path);
}

const StandardSortKey& HierarchySiblingOrders::keyOf(const std::string& name) {
    return keys_.try_emplace(name, name).first->second;
}

void HierarchySiblingOrders::dropAll() {
    kept_.clear();
    keptSiblings_ = 0;
    keys_.clear();
}

std::vector<HierarchySiblingOrders::Sibling> HierarchySiblingOrders::sorted(const UsdPrimNode& node) {
    const SharedList<UsdPrimNode>& children = node.children;
    if (keys_.size() + children.size() > limit_) dropAll();
    std::vector<Sibling> order;
    order.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        order.push_back({&keyOf(children[i].name), static_cast<std::uint32_t>(i)});
    }
    sortSiblings(order, children);
    return order;
}

bool HierarchySiblingOrders::derived(const Kept& kept, const UsdPrimNode& node, std::vector<Sibling>& out) {
    const SharedList<UsdPrimNode>& before = kept.parent->children;
    const SharedList<UsdPrimNode>& after = node.children;
    // Past this many records gone or new, sorting whole costs about as much.
    const std::size_t budget = std::max(before.size(), after.size()) / 2;
    // Where each record of `before` is in `after` (kGone when it is not),
    // and the records of `after` that `before` did not hold. The lists keep
    // their records' order (records are changed in place, added and erased,
    // never moved), so what both hold is a common subsequence.
    moved_.assign(before.size(), kGone);
    added_.clear();
    std::size_t changes = 0;
    std::size_t both = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    const auto same = [&](std::size_t at, std::size_t to) { return before.record(at) == after.record(to); };
    while (i < before.size() && j < after.size()) {
        if (same(i, j)) {
            moved_[i++] = static_cast<std::uint32_t>(j++);
            ++both;
            continue;
        }
        std::size_t newHere = 1;
        std::size_t goneHere = 1;
        for (std::size_t reach = 1; reach <= kReach; ++reach) {
            if (j + reach < after.size() && same(i, j + reach)) {
                newHere = reach;
                goneHere = 0;
                break;
            }
            if (i + reach < before.size() && same(i + reach, j)) {
                newHere = 0;
                goneHere = reach;
                break;
            }
        }
        for (; newHere > 0; --newHere, ++changes) added_.push_back(static_cast<std::uint32_t>(j++));
        i += goneHere;
        changes += goneHere;
        if (changes > budget) return false;
    }
    changes += before.size() - i;
    for (; j < after.size(); ++j, ++changes) added_.push_back(static_cast<std::uint32_t>(j));
    if (changes > budget || both == 0 || keys_.size() + added_.size() > limit_) return false;

    std::vector<Sibling> fresh;
    fresh.reserve(added_.size());
    for (const std::uint32_t at : added_) fresh.push_back({&keyOf(after[at].name), at});
    sortSiblings(fresh, after);
    // Each new child goes after every kept one it does not sort before. The
    // gone ones are searched over too: their records are alive, and leaving
    // them out of a sorted list keeps it sorted.
    const std::vector<Sibling>& was = kept.order;
    const auto vsKept = [&](const Sibling& value, const Sibling& element) {
        return compareHierarchySiblings(*value.key, after[value.index], *element.key, before[element.index]);
    };
    out.clear();
    out.reserve(after.size());
    const auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at) {
            if (const std::uint32_t index = moved_[was[at].index]; index != kGone) out.push_back({was[at].key, index});
        }
    };
    std::size_t from = 0;
    for (const Sibling& child : fresh) {
        const std::size_t to = static_cast<std::size_t>(
            std::upper_bound(was.begin() + static_cast<std::ptrdiff_t>(from), was.end(), child,
                             [&vsKept](const Sibling& value, const Sibling& element) {
                                 return vsKept(value, element) < 0;
                             }) -
            was.begin());
        // A kept child equal by name and path would go before or after the
        // new one by their places in the list, which the kept order no
        // longer tells. A gone one so equal is the child's own earlier
        // record (a child changed where it stands): it goes, so it decides
        // nothing.
        for (std::size_t tied = to; tied > 0 && vsKept(child, was[tied - 1]) == 0; --tied) {
            if (moved_[was[tied - 1].index] != kGone) return false;
        }
        keep(from, to);
        out.push_back(child);
        from = to;
    }
    keep(from, was.size());
    return true;
}

void HierarchySiblingOrders::dropUnheld() {
    // An order dropped may hold the last other reference to a prim below it
    // whose order was passed over already: go again until none goes.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (auto kept = kept_.begin(); kept != kept_.end();) {
            if (kept->second.parent.use_count() == 1) {
                keptSiblings_ -= kept->second.order.size();
                kept = kept_.erase(kept);
                dropped = true;
            } else {
                ++kept;
            }
        }
    }
}

const std::vector<HierarchySiblingOrders::Sibling>& HierarchySiblingOrders::of(const UsdPrimNode& node,
                                                                                const UsdPrimRecord* record) {
    const bool keepable = record && record->get() == &node && node.children.size() <= limit_;
    if (const auto found = kept_.find(node.path); found != kept_.end()) {
        Kept& kept = found->second;
        if (kept.parent.get() == &node) return kept.order;
        if (derived(kept, node, spare_)) {
            if (!keepable) return spare_;
            // The order replaced lends its room to the next one derived.
            kept.parent = *record;
            keptSiblings_ = keptSiblings_ - kept.order.size() + spare_.size();
            kept.order.swap(spare_);
            if (keptSiblings_ <= limit_) return kept.order;
            Kept only = std::move(kept);
            kept_.clear();
            keptSiblings_ = only.order.size();
            return (kept_[node.path] = std::move(only)).order;
        }
    }
    std::vector<Sibling> order = sorted(node);
    if (!keepable) {
        spare_ = std::move(order);
        return spare_;
    }
    // Looked up again: the sort may have dropped every order kept.
    if (const auto found = kept_.find(node.path); found != kept_.end()) {
        keptSiblings_ -= found->second.order.size();
        kept_.erase(found);
    }
    if (keptSiblings_ + order.size() > limit_) {
        kept_.clear();
        keptSiblings_ = 0;
    }
    keptSiblings_ += order.size();
    Kept& slot = kept_[node.path];
    slot.parent = *record;
    slot.order = std::move(order);
    return slot.order;
}

}  // namespace tovel::editor
