#pragma once

// VtDictionary: string keys to values, ordered by key (the order the text
// format writes them in), with the lookup and update calls of a std::map.
//
// The entries sit sorted in one counted heap block after a small header
// (copies share the block and a change copies it first): a layer may hold a
// small dictionary per prim, and a node per entry plus a tree header, or a
// shared array's separate buffer, cost several times the entries
// themselves. Unlike a map's, iterators and references to entries do not
// survive adding or erasing a key.
//
// Adding keys one at a time in ascending order costs one append each; in
// other orders each costs a move of the entries after it. Readers that may
// meet many keys in any order collect them and build the dictionary at once
// (the constructor from a vector sorts once).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

class VtDictionary {
public:
    using key_type = std::string;
    using mapped_type = VtValue;
    using value_type = std::pair<std::string, VtValue>;
    using size_type = std::size_t;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    VtDictionary() = default;
    VtDictionary(std::initializer_list<value_type> entries) : VtDictionary(std::vector<value_type>(entries)) {}
    // Sorts the entries once; of entries with equal keys the last one stays
    // (as if each were assigned in turn).
    explicit VtDictionary(std::vector<value_type> entries);
    template <class InputIt>
        requires(!std::is_integral_v<InputIt>)
    VtDictionary(InputIt first, InputIt last) : VtDictionary(std::vector<value_type>(first, last)) {}

    VtDictionary(const VtDictionary& other) noexcept : block_(other.block_) { retain(block_); }
    VtDictionary(VtDictionary&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    VtDictionary& operator=(const VtDictionary& other) noexcept {
        retain(other.block_);
        release(std::exchange(block_, other.block_));
        return *this;
    }
    VtDictionary& operator=(VtDictionary&& other) noexcept {
        if (this != &other) release(std::exchange(block_, std::exchange(other.block_, nullptr)));
        return *this;
    }
    ~VtDictionary() { release(block_); }

    size_type size() const noexcept { return block_ ? block_->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    void clear() noexcept { release(std::exchange(block_, nullptr)); }

    const_iterator begin() const noexcept { return block_ ? block_->entries() : nullptr; }
    const_iterator end() const noexcept { return begin() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    // Writable iteration makes the entries this dictionary's own first.
    iterator begin() {
        make_own();
        return block_ ? block_->entries() : nullptr;
    }
    iterator end() { return begin() + size(); }

    const_iterator find(std::string_view key) const {
        auto at = lower(key);
        return at != end() && at->first == key ? at : end();
    }
    iterator find(std::string_view key) {
        auto at = std::as_const(*this).find(key);
        return at == cend() ? end() : own(at);
    }
    size_type count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
    bool contains(std::string_view key) const { return find(key) != end(); }
    const VtValue& at(std::string_view key) const {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("no dictionary key '" + std::string(key) + "'");
        return it->second;
    }
    VtValue& at(std::string_view key) {
        std::as_const(*this).at(key);  // throws when absent
        return find(key)->second;
    }
    VtValue& operator[](std::string_view key) { return try_emplace(std::string(key)).first->second; }

    // Adds the key with the value unless it is present (then nothing changes).
    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::string key, Args&&... args) {
        auto at = lower(key);
        if (at != cend() && at->first == key) return {own(at), false};
        std::size_t index = std::size_t(at - cbegin());
        return {insert_at(index, value_type(std::move(key), VtValue(std::forward<Args>(args)...))), true};
    }
    template <class V>
    std::pair<iterator, bool> emplace(std::string key, V&& value) {
        return try_emplace(std::move(key), std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(value_type entry) {
        return try_emplace(std::move(entry.first), std::move(entry.second));
    }
    template <class InputIt>
        requires(!std::is_integral_v<InputIt>)
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first) insert(value_type(*first));
    }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(std::string key, V&& value) {
        // The value is made first: a copy that throws leaves no key behind.
        VtValue made(std::forward<V>(value));
        auto [at, added] = try_emplace(std::move(key), std::move(made));
        if (!added) at->second = std::move(made);  // try_emplace took it only when it added
        return {at, added};
    }

    size_type erase(std::string_view key) {
        auto at = find(key);
        if (at == end()) return 0;
        erase(at);
        return 1;
    }
    iterator erase(const_iterator at) { return erase_at(std::size_t(at - cbegin())); }
    iterator erase(iterator at) { return erase(const_iterator(at)); }

    void swap(VtDictionary& other) noexcept { std::swap(block_, other.block_); }
    friend void swap(VtDictionary& a, VtDictionary& b) noexcept { a.swap(b); }
    friend bool operator==(const VtDictionary& a, const VtDictionary& b) {
        return a.block_ == b.block_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // The block's header; `capacity` entries follow it, the first `size`
    // of them constructed. The count is atomic: copies sharing a block may
    // live on different threads.
    struct alignas(value_type) Block {
        std::atomic<std::uint32_t> refs{1};
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
        value_type* entries() noexcept { return reinterpret_cast<value_type*>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(value_type) == 0, "entries follow the header aligned");

    static Block* allocate(std::size_t capacity) {
        if (capacity > UINT32_MAX) throw std::length_error("dictionary too large");
        void* bytes = ::operator new(sizeof(Block) + capacity * sizeof(value_type));
        Block* block = new (bytes) Block;
        block->capacity = std::uint32_t(capacity);
        return block;
    }
    static void retain(Block* block) noexcept {
        if (block) block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Block* block) noexcept {
        if (!block || block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        std::destroy_n(block->entries(), block->size);
        block->~Block();
        ::operator delete(block);
    }
    // A block of `capacity` holding the entries of `from` (copied while it
    // is shared, moved when this dictionary alone holds it) with an empty
    // gap of one entry at `gap` when `gap` is not npos.
    static Block* rebuild(Block* from, std::size_t capacity, std::size_t gap, bool move) {
        Block* block = allocate(capacity);
        std::size_t count = from ? from->size : 0;
        std::size_t made = 0;
        try {
            for (std::size_t i = 0; i < count; ++i, ++made) {
                value_type* slot = block->entries() + i + (gap != npos && i >= gap ? 1 : 0);
                if (move) new (slot) value_type(std::move(from->entries()[i]));
                else new (slot) value_type(from->entries()[i]);
            }
        } catch (...) {
            // Only copies throw; moves of strings and values never do.
            for (std::size_t i = 0; i < made; ++i) block->entries()[i + (gap != npos && i >= gap ? 1 : 0)].~value_type();
            ::operator delete(block);
            throw;
        }
        block->size = std::uint32_t(count);
        return block;
    }
    static constexpr std::size_t npos = std::size_t(-1);

    bool shared() const noexcept { return block_ && block_->refs.load(std::memory_order_acquire) != 1; }
    void make_own() {
        if (shared()) release(std::exchange(block_, rebuild(block_, block_->size, npos, false)));
    }
    // The writable iterator at the position of `at` (making the entries
    // this dictionary's own).
    iterator own(const_iterator at) {
        std::ptrdiff_t index = at - cbegin();  // before make_own() may copy the entries
        make_own();
        return block_->entries() + index;
    }
    iterator insert_at(std::size_t index, value_type&& entry) {
        std::size_t count = size();
        const bool alone = !shared();
        if (!alone || !block_ || count == block_->capacity) {
            std::size_t capacity = count == (block_ ? block_->capacity : 0) ? std::max<std::size_t>(1, count * 2)
                                                                              : block_->capacity;
            Block* block = rebuild(block_, capacity, index, alone);
            if (block_ && alone) {
                // The moved-from entries still need their destructors.
                std::destroy_n(block_->entries(), count);
                block_->size = 0;
            }
            release(std::exchange(block_, block));
            new (block_->entries() + index) value_type(std::move(entry));
        } else {
            value_type* entries = block_->entries();
            if (index == count) {
                new (entries + count) value_type(std::move(entry));
            } else {
                new (entries + count) value_type(std::move(entries[count - 1]));
                std::move_backward(entries + index, entries + count - 1, entries + count);
                entries[index] = std::move(entry);
            }
        }
        ++block_->size;
        return block_->entries() + index;
    }
    iterator erase_at(std::size_t index) {
        make_own();
        value_type* entries = block_->entries();
        std::move(entries + index + 1, entries + block_->size, entries + index);
        entries[block_->size - 1].~value_type();
        --block_->size;
        return entries + index;
    }
    const_iterator lower(std::string_view key) const {
        return std::lower_bound(cbegin(), cend(), key,
                                [](const value_type& entry, std::string_view k) { return entry.first < k; });
    }

    Block* block_ = nullptr;
};

inline VtDictionary::VtDictionary(std::vector<value_type> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    // Of a run of equal keys keep the last: move it to the run's front.
    auto out = entries.begin();
    for (auto it = entries.begin(); it != entries.end();) {
        auto run_end = std::find_if(it, entries.end(), [&](const value_type& e) { return e.first != it->first; });
        if (out != run_end - 1) *out = std::move(*(run_end - 1));
        ++out;
        it = run_end;
    }
    entries.erase(out, entries.end());
    if (entries.empty()) return;
    block_ = allocate(entries.size());
    std::uninitialized_move(entries.begin(), entries.end(), block_->entries());
    block_->size = std::uint32_t(entries.size());
}

}  // namespace tovel::usd
