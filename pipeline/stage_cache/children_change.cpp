#include "pipeline/stage_cache/children_change.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tovel {

using usd::TfToken;

namespace {

std::uint64_t fingerprint(std::span<const TfToken> list) {
    std::uint64_t print = 0xcbf29ce484222325ull ^ list.size();
    for (const TfToken& name : list) print = (print ^ name.Hash()) * 0x100000001b3ull;
    return print;
}

TfToken follows(std::span<const TfToken> list, std::size_t at) { return at == 0 ? TfToken() : list[at - 1]; }

// The places in `before` and `after` of the longest run of names both hold
// in the same order (a longest increasing subsequence of the places in
// `before` of `after`'s names), as flags over each list.
void kept_in_order(std::span<const TfToken> before, std::span<const TfToken> after, std::vector<bool>& kept_before,
                   std::vector<bool>& kept_after) {
    std::unordered_map<TfToken, std::size_t, usd::TfTokenHash> place;
    for (std::size_t at = before.size(); at-- > 0;) place[before[at]] = at;
    // Patience: tails[k] is the index into `pairs` of the smallest last place
    // of a run of length k + 1.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (place in after, place in before)
    for (std::size_t at = 0; at < after.size(); ++at) {
        if (const auto found = place.find(after[at]); found != place.end()) pairs.emplace_back(at, found->second);
    }
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(pairs.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto slot = std::lower_bound(tails.begin(), tails.end(), pairs[i].second,
                                           [&](std::size_t tail, std::size_t value) { return pairs[tail].second < value; });
        if (slot != tails.begin()) previous[i] = *std::prev(slot);
        if (slot == tails.end()) tails.push_back(i);
        else *slot = i;
    }
    for (std::size_t i = tails.empty() ? pairs.size() : tails.back(); i < pairs.size(); i = previous[i]) {
        kept_after[pairs[i].first] = true;
        kept_before[pairs[i].second] = true;
    }
}

}  // namespace

ChildrenChange ChildrenChange::between(std::span<const TfToken> before, bool had, std::span<const TfToken> after,
                                       bool has) {
    ChildrenChange change;
    change.had_ = had;
    change.has_ = has;
    change.size_after_ = after.size();
    // Most edits change a few names in one place: the lists' common ends are
    // kept without a look-up.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    const std::span<const TfToken> was = before.subspan(head, before.size() - head - tail);
    const std::span<const TfToken> is = after.subspan(head, after.size() - head - tail);
    std::vector<bool> kept_was(was.size(), false);
    std::vector<bool> kept_is(is.size(), false);
    if (!was.empty() && !is.empty()) kept_in_order(was, is, kept_was, kept_is);
    for (std::size_t at = 0; at < was.size(); ++at) {
        if (!kept_was[at]) change.out_.push_back({head + at, was[at]});
    }
    for (std::size_t at = 0; at < is.size(); ++at) {
        if (!kept_is[at]) change.in_.push_back({head + at, is[at], follows(after, head + at)});
    }
    std::unordered_set<TfToken, usd::TfTokenHash> taken_out;
    for (const Out& name : change.out_) taken_out.insert(name.name);
    change.moves_ = std::any_of(change.in_.begin(), change.in_.end(),
                                [&](const In& name) { return taken_out.contains(name.name); });
    if (change.moves_) change.print_ = fingerprint(after);
    return change;
}

ChildrenChange ChildrenChange::appended(std::size_t before_size, bool had, std::span<const TfToken> after, bool has) {
    ChildrenChange change;
    change.had_ = had;
    change.has_ = has;
    change.size_after_ = after.size();
    for (std::size_t at = std::min(before_size, after.size()); at < after.size(); ++at) {
        change.in_.push_back({at, after[at], follows(after, at)});
    }
    return change;
}

bool ChildrenChange::left_as_is(std::span<const TfToken> now) const {
    return moves_ && now.size() == size_after_ && fingerprint(now) == print_;
}

usd::TfTokenVector ChildrenChange::before_from(std::span<const TfToken> now) const {
    usd::TfTokenVector list(now.begin(), now.end());
    for (auto name = in_.rbegin(); name != in_.rend(); ++name) {
        if (name->at < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(name->at));
    }
    for (const Out& name : out_) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(name.at, list.size())), name.name);
    }
    return list;
}

usd::TfTokenVector ChildrenChange::taken_back(std::span<const TfToken> now) const {
    std::unordered_set<TfToken, usd::TfTokenHash> ins;
    std::unordered_set<TfToken, usd::TfTokenHash> outs;
    for (const In& name : in_) ins.insert(name.name);
    for (const Out& name : out_) outs.insert(name.name);
    // A name only added, or only removed (and back already: remaking its
    // spec lists it last), goes; a removed one is put at its old place.
    usd::TfTokenVector list;
    list.reserve(now.size() + out_.size());
    for (const TfToken& name : now) {
        if (ins.contains(name) == outs.contains(name)) list.push_back(name);
    }
    for (const Out& name : out_) {
        if (ins.contains(name.name)) continue;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(name.at, list.size())), name.name);
    }
    return list;
}

std::size_t ChildrenChange::bytes() const {
    return sizeof(ChildrenChange) + out_.size() * sizeof(Out) + in_.size() * sizeof(In);
}

}  // namespace tovel
