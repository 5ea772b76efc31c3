#pragma once

// A ViewTable split by hash into shards that copies of the table share: a
// copy takes another reference to each shard, and changing a key first
// gives the copy its own copy of that key's shard only. A document brought
// over to the stage after a structural edit copies its predecessor's tables
// and changes a handful of keys; with one flat table per index that copy
// was megabytes at 50,000 prims, with shards it is a few thousand pointers
// and a few small shards.
//
// The shard count is fixed when the table is first filled (about 64 entries
// a shard for the size it is reserved for). Lookups cost one more
// indirection than a flat table. A shard another thread reads through its
// own copy of the table is never changed in place, because that copy's
// reference keeps it shared.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/document/view_table.hpp"
#include "apps/usd_editor/records/shared_list.hpp"

namespace tovel::editor {

template <class Value>
class SharedViewTable {
public:
    using Shard = ViewTable<Value>;
    using Entry = typename Shard::Entry;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        const_iterator(const std::shared_ptr<const Shard>* shard, const std::shared_ptr<const Shard>* end)
            : shard_(shard), end_(end) {
            settle();
        }
        reference operator*() const { return *at_; }
        pointer operator->() const { return &*at_; }
        const_iterator& operator++() {
            ++at_;
            if (at_ == (*shard_)->end()) {
                ++shard_;
                settle();
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const {
            return shard_ == other.shard_ && (shard_ == end_ || at_ == other.at_);
        }

    private:
        // On the first entry of this shard or a later one, or at the end.
        void settle() {
            while (shard_ != end_ && (*shard_)->empty()) ++shard_;
            if (shard_ != end_) at_ = (*shard_)->begin();
        }
        const std::shared_ptr<const Shard>* shard_ = nullptr;
        const std::shared_ptr<const Shard>* end_ = nullptr;
        typename Shard::const_iterator at_;
    };

    SharedViewTable() = default;

    // Sizes the shards for `expected` entries; only before the first entry.
    void reserve(std::size_t expected) {
        if (size_ != 0) return;
        const std::size_t count = std::clamp<std::size_t>(std::bit_ceil(expected / kPerShard + 1), 1, kMaxShards);
        shards_.clear();
        shards_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto shard = std::make_shared<Shard>();
            shard->reserve(expected / count + 1);
            shards_.push_back(std::move(shard));
        }
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(count));
    }

    void assign(std::string_view key, Value value) {
        Shard& shard = edit(key);
        const std::size_t before = shard.size();
        shard.assign(key, std::move(value));
        size_ += shard.size() - before;
    }
    void replace(std::string_view key, Value value) { claim(key).first->second = std::move(value); }
    // As ViewTable::claim, in this table's own copy of the key's shard.
    std::pair<Entry*, bool> claim(std::string_view key) {
        const std::pair<Entry*, bool> claimed = edit(key).claim(key);
        if (claimed.second) ++size_;
        return claimed;
    }
    bool erase(std::string_view key) {
        if (shards_.empty() || shardOf(key).find(key) == nullptr) return false;
        edit(key).erase(key);
        --size_;
        return true;
    }

    const Entry* find(std::string_view key) const { return shards_.empty() ? nullptr : shardOf(key).find(key); }
    std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {shards_.data(), shards_.data() + shards_.size()}; }
    const_iterator end() const { return {shards_.data() + shards_.size(), shards_.data() + shards_.size()}; }

private:
    static constexpr std::size_t kPerShard = 64;
    static constexpr std::size_t kMaxShards = 1 << 14;

    std::size_t indexOf(std::string_view key) const {
        // The top bits pick the shard; the shard's own slots use the low ones.
        return shift_ >= 64 ? 0 : std::hash<std::string_view>{}(key) >> shift_;
    }
    const Shard& shardOf(std::string_view key) const { return *shards_[indexOf(key)]; }

    // The shard of `key`, this table's own to change.
    Shard& edit(std::string_view key) {
        if (shards_.empty()) reserve(0);
        return editShared(shards_[indexOf(key)]);
    }

    std::vector<std::shared_ptr<const Shard>> shards_;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace tovel::editor
