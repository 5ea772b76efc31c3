#pragma once

// VtDictionary: string keys to values, ordered by key (the order the text
// format writes them in), with the lookup and update calls of a std::map.
//
// The entries sit sorted in one shared array (a VtArray, so copies share it
// and a change copies it first): a layer may hold a small dictionary per
// prim, and a node per entry plus a tree header cost several times the
// entries themselves. Unlike a map's, iterators and references to entries
// do not survive adding or erasing a key.
//
// Adding keys one at a time in ascending order costs one append each; in
// other orders each costs a move of the entries after it. Readers that may
// meet many keys in any order collect them and build the dictionary at once
// (the constructor from a vector sorts once).

#include <algorithm>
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
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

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
        auto added = entries_.insert(entries_.begin() + std::ptrdiff_t(index),
                                     value_type(std::move(key), VtValue(std::forward<Args>(args)...)));
        return {added, true};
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
        auto at = find(key);
        if (at == end()) return 0;
        entries_.erase(at);
        return 1;
    }
    iterator erase(const_iterator at) {
        std::size_t index = std::size_t(at - cbegin());
        return entries_.erase(entries_.begin() + std::ptrdiff_t(index));
    }
    iterator erase(iterator at) { return entries_.erase(at); }

    void swap(VtDictionary& other) noexcept { entries_.swap(other.entries_); }
    friend void swap(VtDictionary& a, VtDictionary& b) noexcept { a.swap(b); }
    friend bool operator==(const VtDictionary& a, const VtDictionary& b) { return a.entries_ == b.entries_; }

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

    VtArray<value_type> entries_;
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
    entries_ = VtArray<value_type>(std::move(entries));
}

}  // namespace tovel::usd
