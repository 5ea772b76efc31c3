#pragma once

// SdfTimeSampleMap: an attribute's samples, times to values, ordered by
// time, with the lookup and update calls of a std::map.
//
// The samples sit sorted in one vector: an animated layer holds thousands
// of attributes with hundreds of samples each, and a tree node per sample
// costs well over twice the sample itself (more than its text in the
// file). Unlike a map's, iterators and references to samples do not survive
// adding or erasing a time.
//
// Adding times one at a time in ascending order costs one append each; in
// other orders each costs a move of the samples after it. Code that may
// meet many times in any order collects them and builds the map at once
// (the constructor from a vector sorts once).
//
// Times order as numbers do, 0 and -0 being one time; a NaN time (which a
// tree of numbers cannot order at all) sorts after every number, all NaNs
// being one time, so the order stays total whatever a file holds.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

class SdfTimeSampleMap {
public:
    using key_type = double;
    using mapped_type = VtValue;
    using value_type = std::pair<double, VtValue>;
    using size_type = std::size_t;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;
    using reverse_iterator = std::vector<value_type>::reverse_iterator;
    using const_reverse_iterator = std::vector<value_type>::const_reverse_iterator;

    // Whether time `a` comes before time `b`.
    static bool Before(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

    SdfTimeSampleMap() = default;
    SdfTimeSampleMap(std::initializer_list<value_type> samples)
        : SdfTimeSampleMap(std::vector<value_type>(samples)) {}
    // Sorts the samples once; of samples at one time the last one's value
    // stays under the first one's time (as if each were assigned in turn:
    // a 0 then a -0 keeps the time 0).
    explicit SdfTimeSampleMap(std::vector<value_type> samples) : samples_(std::move(samples)) {
        std::stable_sort(samples_.begin(), samples_.end(),
                         [](const value_type& a, const value_type& b) { return Before(a.first, b.first); });
        auto out = samples_.begin();
        for (auto it = samples_.begin(); it != samples_.end();) {
            auto run_end = std::find_if(it, samples_.end(), [&](const value_type& s) { return Before(it->first, s.first); });
            if (out != it) out->first = it->first;
            if (out != run_end - 1) out->second = std::move((run_end - 1)->second);
            ++out;
            it = run_end;
        }
        samples_.erase(out, samples_.end());
        samples_.shrink_to_fit();
    }

    size_type size() const noexcept { return samples_.size(); }
    bool empty() const noexcept { return samples_.empty(); }
    void clear() noexcept { samples_.clear(); }

    iterator begin() noexcept { return samples_.begin(); }
    iterator end() noexcept { return samples_.end(); }
    const_iterator begin() const noexcept { return samples_.begin(); }
    const_iterator end() const noexcept { return samples_.end(); }
    const_iterator cbegin() const noexcept { return samples_.cbegin(); }
    const_iterator cend() const noexcept { return samples_.cend(); }
    reverse_iterator rbegin() noexcept { return samples_.rbegin(); }
    reverse_iterator rend() noexcept { return samples_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return samples_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return samples_.rend(); }

    // The first sample at or after `t`.
    const_iterator lower_bound(double t) const {
        return std::lower_bound(begin(), end(), t, [](const value_type& s, double k) { return Before(s.first, k); });
    }
    iterator lower_bound(double t) { return begin() + (std::as_const(*this).lower_bound(t) - cbegin()); }
    // The first sample after `t`.
    const_iterator upper_bound(double t) const {
        return std::upper_bound(begin(), end(), t, [](double k, const value_type& s) { return Before(k, s.first); });
    }
    iterator upper_bound(double t) { return begin() + (std::as_const(*this).upper_bound(t) - cbegin()); }

    const_iterator find(double t) const {
        auto at = lower_bound(t);
        return at != end() && !Before(t, at->first) ? at : end();
    }
    iterator find(double t) { return begin() + (std::as_const(*this).find(t) - cbegin()); }
    size_type count(double t) const { return find(t) != end() ? 1 : 0; }
    bool contains(double t) const { return find(t) != end(); }
    const VtValue& at(double t) const {
        auto it = find(t);
        if (it == end()) throw std::out_of_range("no time sample at that time");
        return it->second;
    }
    VtValue& at(double t) {
        std::as_const(*this).at(t);  // throws when absent
        return find(t)->second;
    }
    VtValue& operator[](double t) { return try_emplace(t).first->second; }

    // Adds the sample unless one is at that time (then nothing changes).
    template <class... Args>
    std::pair<iterator, bool> try_emplace(double t, Args&&... args) {
        auto at = lower_bound(t);
        if (at != end() && !Before(t, at->first)) return {at, false};
        return {samples_.emplace(at, t, VtValue(std::forward<Args>(args)...)), true};
    }
    template <class V>
    std::pair<iterator, bool> emplace(double t, V&& value) {
        return try_emplace(t, std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(value_type sample) { return try_emplace(sample.first, std::move(sample.second)); }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(double t, V&& value) {
        // The value is made first: a copy that throws leaves no key behind.
        VtValue made(std::forward<V>(value));
        auto [at, added] = try_emplace(t, std::move(made));
        if (!added) at->second = std::move(made);  // try_emplace took it only when it added
        return {at, added};
    }

    size_type erase(double t) {
        auto at = find(t);
        if (at == end()) return 0;
        samples_.erase(at);
        return 1;
    }
    iterator erase(const_iterator at) { return samples_.erase(at); }
    iterator erase(iterator at) { return samples_.erase(at); }

    void swap(SdfTimeSampleMap& other) noexcept { samples_.swap(other.samples_); }
    friend void swap(SdfTimeSampleMap& a, SdfTimeSampleMap& b) noexcept { a.swap(b); }
    friend bool operator==(const SdfTimeSampleMap& a, const SdfTimeSampleMap& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const value_type& x, const value_type& y) {
            return !Before(x.first, y.first) && !Before(y.first, x.first) && x.second == y.second;
        });
    }

private:
    std::vector<value_type> samples_;
};

}  // namespace tovel::usd
