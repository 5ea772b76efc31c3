#pragma once

// A table from texts to small values whose keys are views of texts kept
// elsewhere (a document's own prim paths), laid out flat: one array of slots,
// found by open addressing: one allocation instead of one per entry, and one
// free, where a hash map of nodes spent most of its time. A document's
// tables are SharedViewTables, whose shards are these; a copy is one
// allocation and a flat copy, made when a change reaches a shard another
// table shares. The texts a key views must outlive the table.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace tovel::editor {

template <class Value>
class ViewTable {
public:
    using Entry = std::pair<std::string_view, Value>;

private:
    struct Slot {
        Entry entry{};
        std::size_t hash = 0;
        bool used = false;
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        const_iterator(const Slot* at, const Slot* end) : at_(at), end_(end) { skipEmpty(); }
        reference operator*() const { return at_->entry; }
        pointer operator->() const { return &at_->entry; }
        const_iterator& operator++() {
            ++at_;
            skipEmpty();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        void skipEmpty() {
            while (at_ != end_ && !at_->used) ++at_;
        }
        const Slot* at_ = nullptr;
        const Slot* end_ = nullptr;
    };

    ViewTable() = default;
    explicit ViewTable(std::size_t expected) { reserve(expected); }

    // Room for `expected` entries without growing.
    void reserve(std::size_t expected) {
        if (expected * 2 > slots_.size()) rehash(std::bit_ceil(std::max<std::size_t>(expected * 2, 8)));
    }

    // `key` stands for `value` from now on (the key first given stays).
    void assign(std::string_view key, Value value) {
        if ((size_ + 1) * 2 > slots_.size()) rehash(std::bit_ceil(std::max<std::size_t>(slots_.size() * 2, 8)));
        const std::size_t hash = std::hash<std::string_view>{}(key);
        Slot& slot = slots_[slotOf(key, hash)];
        if (!slot.used) {
            slot.used = true;
            slot.hash = hash;
            slot.entry.first = key;
            ++size_;
        }
        slot.entry.second = std::move(value);
    }

    // The entry of `key`, made with a default value when the table lacks
    // it, its key viewing `key`'s text from now on (equal text, so the entry
    // stays where it is); true when it was made. One lookup for a caller
    // that derives the new value from the old.
    std::pair<Entry*, bool> claim(std::string_view key) {
        if ((size_ + 1) * 2 > slots_.size()) rehash(std::bit_ceil(std::max<std::size_t>(slots_.size() * 2, 8)));
        const std::size_t hash = std::hash<std::string_view>{}(key);
        Slot& slot = slots_[slotOf(key, hash)];
        const bool made = !slot.used;
        if (made) {
            slot.used = true;
            slot.hash = hash;
            slot.entry.second = Value{};
            ++size_;
        }
        slot.entry.first = key;
        return {&slot.entry, made};
    }

    // As assign, but the key views `key`'s text from now on.
    void replace(std::string_view key, Value value) { claim(key).first->second = std::move(value); }

    // Drops `key`; false when the table does not hold it. The entries after
    // it in its run move back into the gap, so a lookup never needs to pass
    // over an erased slot.
    bool erase(std::string_view key) {
        if (size_ == 0) return false;
        const std::size_t mask = slots_.size() - 1;
        std::size_t gap = slotOf(key, std::hash<std::string_view>{}(key));
        if (!slots_[gap].used) return false;
        slots_[gap] = Slot{};
        --size_;
        for (std::size_t at = (gap + 1) & mask; slots_[at].used; at = (at + 1) & mask) {
            const std::size_t home = slots_[at].hash & mask;
            // The entry stays when its home lies after the gap, up to where it
            // is (cyclically); otherwise the gap is on its way home.
            const bool stays = gap <= at ? (gap < home && home <= at) : (gap < home || home <= at);
            if (stays) continue;
            slots_[gap] = std::move(slots_[at]);
            slots_[at] = Slot{};
            gap = at;
        }
        return true;
    }

    // The entry of `key`, or null.
    const Entry* find(std::string_view key) const {
        if (size_ == 0) return nullptr;
        const Slot& slot = slots_[slotOf(key, std::hash<std::string_view>{}(key))];
        return slot.used ? &slot.entry : nullptr;
    }
    std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    const_iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }

private:
    // Where `key` is, or the empty slot where it would go. The table is never
    // full (at most half its slots are used).
    std::size_t slotOf(std::string_view key, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (!slot.used || (slot.hash == hash && slot.entry.first == key)) return at;
        }
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        const std::size_t mask = capacity - 1;
        for (Slot& slot : old) {
            if (!slot.used) continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].used) at = (at + 1) & mask;
            slots_[at] = std::move(slot);
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace tovel::editor
