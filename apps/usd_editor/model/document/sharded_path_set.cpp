/*
 * Keeps unique paths in sorted vectors, one per shard, where a path's hash picks the shard and a
 * binary search finds its place. Insert and erase search the shared shard read-only first and ask
 * for an editable one only when the set will change, so a call that changes nothing leaves sharing
 * intact. Insertion may then redistribute every path over more shards.
 */
#include "apps/usd_editor/model/document/sharded_path_set.hpp"

#include <algorithm>
#include <bit>
#include <functional>

#include "apps/usd_editor/records/shared_list.hpp"

namespace tovel::editor {

ShardedPathSet::ShardedPathSet(std::initializer_list<std::string> paths) {
    reserve(paths.size());
    for (const std::string& path : paths) insert(path);
}

ShardedPathSet::ShardedPathSet(const std::unordered_set<std::string>& paths) {
    reserve(paths.size());
    for (const std::string& path : paths) insert(path);
}

void ShardedPathSet::reserve(std::size_t expected) {
    // Replacing the shards would drop the paths they hold.
    if (size_ != 0) return;
    // A power of two, so the hash's top bits index it exactly: 5000 paths give 5000 / 64 + 1 = 79,
    // rounded up to 128 shards and a shift of 57.
    const std::size_t count = std::clamp<std::size_t>(std::bit_ceil(expected / kPerShard + 1), 1, kMaxShards);
    shards_.assign(count, nullptr);
    for (ShardPointer& shard : shards_) shard = std::make_shared<Shard>();
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(count));
}

std::size_t ShardedPathSet::indexOf(std::string_view path) const {
    // The top bits pick the shard, as in SharedViewTable.
    return shift_ >= 64 ? 0 : std::hash<std::string_view>{}(path) >> shift_;
}

bool ShardedPathSet::contains(std::string_view path) const {
    if (shards_.empty()) return false;
    const Shard& shard = *shards_[indexOf(path)];
    return std::binary_search(shard.begin(), shard.end(), path, std::less<>());
}

bool ShardedPathSet::insert(std::string_view path) {
    if (shards_.empty()) reserve(0);
    ShardPointer& pointer = shards_[indexOf(path)];
    const auto at = std::lower_bound(pointer->begin(), pointer->end(), path, std::less<>());
    if (at != pointer->end() && *at == path) return false;
    // Kept as an offset because editShared may put another vector behind the pointer, leaving `at`
    // in the old one.
    const auto offset = at - pointer->begin();
    Shard& own = editShared(pointer);
    own.emplace(own.begin() + offset, path);
    ++size_;
    // May replace every shard, so `pointer` and `own` must not be used after it.
    growIfFull();
    return true;
}

bool ShardedPathSet::erase(std::string_view path) {
    if (shards_.empty()) return false;
    ShardPointer& pointer = shards_[indexOf(path)];
    const auto at = std::lower_bound(pointer->begin(), pointer->end(), path, std::less<>());
    if (at == pointer->end() || *at != path) return false;
    const auto offset = at - pointer->begin();
    Shard& own = editShared(pointer);
    own.erase(own.begin() + offset);
    --size_;
    return true;
}

void ShardedPathSet::growIfFull() {
    // Four times the paths the shards were made for: growing by that much
    // at a time keeps the remaking, which reads every path, rare.
    if (size_ <= shards_.size() * kPerShard * 4 || shards_.size() >= kMaxShards) return;
    ShardedPathSet grown;
    grown.reserve(size_);
    std::vector<Shard> shards(grown.shards_.size());
    for (const std::string& path : *this) shards[grown.indexOf(path)].push_back(path);
    for (std::size_t i = 0; i < shards.size(); ++i) {
        std::sort(shards[i].begin(), shards[i].end());
        grown.shards_[i] = std::make_shared<Shard>(std::move(shards[i]));
    }
    // The shards were filled without insert, so the count is carried over by hand.
    grown.size_ = size_;
    *this = std::move(grown);
}

bool operator==(const ShardedPathSet& a, const ShardedPathSet& b) {
    if (a.size_ != b.size_) return false;
    if (a.shift_ == b.shift_ && a.shards_.size() == b.shards_.size()) {
        for (std::size_t i = 0; i < a.shards_.size(); ++i) {
            if (a.shards_[i] != b.shards_[i] && *a.shards_[i] != *b.shards_[i]) return false;
        }
        return true;
    }
    // Sizes match and no path repeats, so inclusion one way proves equality.
    return std::all_of(a.begin(), a.end(), [&b](const std::string& path) { return b.contains(path); });
}

}  // namespace tovel::editor
