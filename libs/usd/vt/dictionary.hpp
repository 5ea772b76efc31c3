#pragma once

// VtDictionary: string keys to values, ordered by key (the order the text
// format writes them in), with the lookup and update calls of a std::map.
//
// The entries sit sorted in one counted block with its header (copies share
// it and a change copies it first): a layer may hold a small dictionary per
// prim, and a node per entry plus a tree header, or an array object apart
// from its items, cost several times the entries themselves. Unlike a map's,
// iterators and references to entries do not survive adding or erasing a key.
//
// Adding keys one at a time in ascending order costs one append each; in
// other orders each costs a move of the entries after it. Readers that may
// meet many keys in any order collect them and build the dictionary at once
// (the constructor from a vector sorts once).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <cstddef>
#include <initializer_list>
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

    size_type size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }

    const_iterator begin() const noexcept { return entries_.cbegin(); }
    const_iterator end() const noexcept { return entries_.cend(); }
    const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    const_iterator cend() const noexcept { return entries_.cend(); }
    // Writable iteration makes the entries this dictionary's own first.
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }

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
        return {entries_.insert(index, value_type(std::move(key), VtValue(std::forward<Args>(args)...))), true};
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
        auto [at, added] = try_emplace(std::move(key));
        at->second = VtValue(std::forward<V>(value));
        return {at, added};
    }

    size_type erase(std::string_view key) {
        auto at = std::as_const(*this).find(key);
        if (at == cend()) return 0;
        entries_.erase(std::size_t(at - cbegin()));
        return 1;
    }
    iterator erase(const_iterator at) { return entries_.erase(std::size_t(at - cbegin())); }

    void swap(VtDictionary& other) noexcept { entries_.swap(other.entries_); }
    friend void swap(VtDictionary& a, VtDictionary& b) noexcept { a.swap(b); }
    friend bool operator==(const VtDictionary& a, const VtDictionary& b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    }

private:
    const_iterator lower(std::string_view key) const {
        return std::lower_bound(cbegin(), cend(), key,
                                [](const value_type& entry, std::string_view k) { return entry.first < k; });
    }
    // The writable iterator at the position of `at` (making the entries
    // this dictionary's own).
    iterator own(const_iterator at) {
        std::ptrdiff_t index = at - cbegin();  // before begin() may copy the entries
        return entries_.begin() + index;
    }

    // The sorted entries: one block {count, size, capacity, entries}, or
    // none when empty. Only a block held by one dictionary changes.
    class Entries {
    public:
        Entries() noexcept = default;
        explicit Entries(std::vector<value_type>&& items);
        Entries(const Entries& other) noexcept : rep_(other.rep_) {
            if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
        }
        Entries(Entries&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
        Entries& operator=(Entries other) noexcept {
            swap(other);
            return *this;
        }
        ~Entries() { release(rep_); }

        std::size_t size() const noexcept { return rep_ ? rep_->size : 0; }
        bool empty() const noexcept { return size() == 0; }
        void clear() noexcept { release(std::exchange(rep_, nullptr)); }
        const value_type* cbegin() const noexcept { return rep_ ? rep_->items() : nullptr; }
        const value_type* cend() const noexcept { return cbegin() + size(); }
        value_type* begin() {
            own();
            return rep_ ? rep_->items() : nullptr;
        }
        value_type* end() { return begin() + size(); }
        value_type* insert(std::size_t index, value_type&& entry);
        value_type* erase(std::size_t index);
        void swap(Entries& other) noexcept { std::swap(rep_, other.rep_); }

    private:
        struct Rep {
            std::atomic<std::uint32_t> refs{1};
            std::uint32_t size = 0;
            std::uint32_t capacity = 0;
            std::uint32_t unused = 0;
            value_type* items() { return reinterpret_cast<value_type*>(this + 1); }
        };
        static_assert(sizeof(Rep) % alignof(value_type) == 0, "the entries follow the header");
        static Rep* allocate(std::uint32_t capacity) {
            void* room = ::operator new(sizeof(Rep) + std::size_t(capacity) * sizeof(value_type));
            Rep* rep = new (room) Rep;
            rep->capacity = capacity;
            return rep;
        }
        static void release(Rep* rep) noexcept {
            if (!rep || rep->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
            std::destroy(rep->items(), rep->items() + rep->size);
            rep->~Rep();
            ::operator delete(rep);
        }
        // Moves (held alone) or copies the entries into a block of
        // `capacity`, leaving a gap of one at `gap` (or none when gap is
        // past the end).
        void reallocate(std::uint32_t capacity, std::size_t gap);
        void own() {
            if (rep_ && rep_->refs.load(std::memory_order_acquire) != 1) reallocate(rep_->capacity, std::size_t(-1));
        }

        Rep* rep_ = nullptr;
    };

    Entries entries_;
};

inline VtDictionary::Entries::Entries(std::vector<value_type>&& items) {
    if (items.empty()) return;
    rep_ = allocate(std::uint32_t(items.size()));
    for (auto& item : items) {
        new (rep_->items() + rep_->size) value_type(std::move(item));
        ++rep_->size;
    }
}

inline void VtDictionary::Entries::reallocate(std::uint32_t capacity, std::size_t gap) {
    Rep* old = rep_;
    Rep* rep = allocate(capacity);
    const std::size_t size = old ? old->size : 0;
    const bool alone = old && old->refs.load(std::memory_order_acquire) == 1;
    std::size_t made = 0;
    try {
        for (; made < size; ++made) {
            value_type* to = rep->items() + made + (made >= gap ? 1 : 0);
            if (alone) new (to) value_type(std::move(old->items()[made]));
            else new (to) value_type(old->items()[made]);
        }
    } catch (...) {
        // Entries before the gap sit at their index, later ones one past.
        std::destroy(rep->items(), rep->items() + std::min(made, gap));
        if (made > gap) std::destroy(rep->items() + gap + 1, rep->items() + made + 1);
        rep->~Rep();
        ::operator delete(rep);
        throw;
    }
    // The gap is filled by the caller, which then counts it.
    rep->size = std::uint32_t(size);
    release(old);
    rep_ = rep;
}

inline VtDictionary::value_type* VtDictionary::Entries::insert(std::size_t index, value_type&& entry) {
    const std::size_t size = this->size();
    const bool shared = rep_ && rep_->refs.load(std::memory_order_acquire) != 1;
    if (!rep_ || shared || size == rep_->capacity) {
        std::uint32_t capacity = rep_ ? rep_->capacity : 0;
        if (size == capacity) capacity = std::uint32_t(size < 4 ? size + 1 : size + size / 2);
        reallocate(capacity, index);
        new (rep_->items() + index) value_type(std::move(entry));
        ++rep_->size;
        return rep_->items() + index;
    }
    value_type* items = rep_->items();
    if (index == size) {
        new (items + size) value_type(std::move(entry));
    } else {
        new (items + size) value_type(std::move(items[size - 1]));
        std::move_backward(items + index, items + size - 1, items + size);
        items[index] = std::move(entry);
    }
    ++rep_->size;
    return items + index;
}

inline VtDictionary::value_type* VtDictionary::Entries::erase(std::size_t index) {
    own();
    value_type* items = rep_->items();
    std::move(items + index + 1, items + rep_->size, items + index);
    std::destroy_at(items + rep_->size - 1);
    --rep_->size;
    return items + index;
}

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
    entries_ = Entries(std::move(entries));
}

}  // namespace tovel::usd
