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
// a shard for the size it is reserved for). Lookups cost two more
// indirections than a flat table. A shard another thread reads through its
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
        const_iterator(const SharedViewTable* table, std::size_t shard) : table_(table), shard_(shard) { settle(); }
        reference operator*() const { return *at_; }
        pointer operator->() const { return &*at_; }
        const_iterator& operator++() {
            ++at_;
            if (at_ == table_->shardAt(shard_).end()) {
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
            return shard_ == other.shard_ && (shard_ == table_->shardCount_ || at_ == other.at_);
        }

    private:
        // On the first entry of this shard or a later one, or at the end.
        void settle() {
            while (shard_ != table_->shardCount_ && table_->shardAt(shard_).empty()) ++shard_;
            if (shard_ != table_->shardCount_) at_ = table_->shardAt(shard_).begin();
        }
        const SharedViewTable* table_ = nullptr;
        std::size_t shard_ = 0;
        typename Shard::const_iterator at_;
    };

    SharedViewTable() = default;

    // Sizes the shards for `expected` entries; only before the first entry.
    void reserve(std::size_t expected) {
        if (size_ != 0) return;
        const std::size_t count = std::clamp<std::size_t>(std::bit_ceil(expected / kPerShard + 1), 1, kMaxShards);
        blocks_.clear();
        blocks_.reserve((count + kPerBlock - 1) / kPerBlock);
        for (std::size_t first = 0; first < count; first += kPerBlock) {
            auto block = std::make_shared<Block>();
            for (std::size_t i = first; i < std::min(count, first + kPerBlock); ++i) {
                auto shard = std::make_shared<Shard>();
                shard->reserve(expected / count + 1);
                block->push_back(std::move(shard));
            }
            blocks_.push_back(std::move(block));
        }
        shardCount_ = count;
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
        if (shardCount_ == 0 || shardOf(key).find(key) == nullptr) return false;
        edit(key).erase(key);
        --size_;
        return true;
    }

    const Entry* find(std::string_view key) const { return shardCount_ == 0 ? nullptr : shardOf(key).find(key); }
    std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, shardCount_}; }

private:
    static constexpr std::size_t kPerShard = 64;
    static constexpr std::size_t kMaxShards = 1 << 14;
    // Shards are held in blocks that copies share as well: a copy takes a
    // reference to each block (a few dozen at 50,000 entries, where a
    // reference to each shard was a thousand), and a change first gives the
    // copy its own copy of the block, then of the shard.
    static constexpr std::size_t kPerBlock = 32;
    using Block = std::vector<std::shared_ptr<const Shard>>;

    std::size_t indexOf(std::string_view key) const {
        // The top bits pick the shard; the shard's own slots use the low ones.
        return shift_ >= 64 ? 0 : std::hash<std::string_view>{}(key) >> shift_;
    }
    const Shard& shardAt(std::size_t shard) const { return *(*blocks_[shard / kPerBlock])[shard % kPerBlock]; }
    const Shard& shardOf(std::string_view key) const { return shardAt(indexOf(key)); }

    // The shard of `key`, this table's own to change.
    Shard& edit(std::string_view key) {
        if (shardCount_ == 0) reserve(0);
        const std::size_t shard = indexOf(key);
        Block& block = editShared(blocks_[shard / kPerBlock]);
        return editShared(block[shard % kPerBlock]);
    }

    std::vector<std::shared_ptr<const Block>> blocks_;
    std::size_t shardCount_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace tovel::editor
