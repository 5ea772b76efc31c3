#pragma once

// A list of records that copies by sharing them: each element is held once
// on the heap and a copy of the list takes another reference to every
// element instead of copying it. Changing an element through `edit` first
// gives this list its own copy when another list still holds the record, so
// lists stay values to whoever reads them. The editor's stage hands a new
// document to the window after every structural edit; with 50,000 prims,
// each carrying its components and attributes, copying them all for each
// document was most of the pause after the edit.
//
// Reading needs no care. Changing does: there is no mutable iteration and no
// mutable operator[], so a loop that reads every element never copies one by
// accident. A record another thread reads through its own list is never
// changed in place, because that list's reference keeps it shared.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tovel::editor {

// `record` as its holder's own to change: copied first when another holder
// shares it. Every record this is used on is made as a (non-const) T and
// never handed out as mutable to anyone else, so changing the one only this
// holder holds is sound.
template <class T>
T& editShared(std::shared_ptr<const T>& record) {
    if (record.use_count() != 1) {
        record = std::make_shared<T>(*record);
    } else {
        // Another holder may just have let go of it on another thread: its
        // reads come before this change.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return const_cast<T&>(*record);
}

// Numbers every record a list makes, in the order they are made, so two
// lists can be compared without looking into their records.
inline std::atomic<std::uint64_t> sharedListRecordsMade{0};

template <class T>
class SharedList {
public:
    using Record = std::shared_ptr<const T>;
    using value_type = T;
    using size_type = std::size_t;

private:
    struct Entry {
        Record record;
        std::uint64_t made = 0;
    };

public:

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename std::vector<Entry>::const_iterator at) : at_(at) {}

        reference operator*() const { return *at_->record; }
        pointer operator->() const { return at_->record.get(); }
        reference operator[](difference_type n) const { return *at_[n].record; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        typename std::vector<Entry>::const_iterator at_;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    SharedList() = default;
    SharedList(std::initializer_list<T> values) {
        records_.reserve(values.size());
        for (const T& value : values) push_back(value);
    }
    SharedList(std::vector<T> values) {  // NOLINT: a list of values is a list
        records_.reserve(values.size());
        for (T& value : values) push_back(std::move(value));
    }

    size_type size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    void reserve(size_type count) { records_.reserve(count); }
    void clear() { records_.clear(); }

    const T& operator[](size_type index) const { return *records_[index].record; }
    const T& front() const { return *records_.front().record; }
    const T& back() const { return *records_.back().record; }
    const_iterator begin() const { return const_iterator(records_.begin()); }
    const_iterator end() const { return const_iterator(records_.end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The element at `index`, this list's own to change: copied first when
    // another list holds it too.
    T& edit(size_type index) {
        Entry& entry = records_[index];
        const T* was = entry.record.get();
        T& own = editShared(entry.record);
        if (&own != was) entry.made = made();
        return own;
    }
    // The record itself, to share with another list.
    const Record& record(size_type index) const { return records_[index].record; }
    // The element at `index` replaced by `other`'s element at `from`, an
    // equal record this list then shares. It keeps the number `other` gave
    // it, so a walk of this list against `other` (see compare) passes over
    // it and over the records after it that both hold, as it does for a
    // copy.
    void share(size_type index, const SharedList& other, size_type from) {
        records_[index] = other.records_[from];
        newest_ = std::max(newest_, records_[index].made);
    }

    void push_back(T value) { records_.push_back({std::make_shared<T>(std::move(value)), made()}); }
    // Another list's record, shared. It is numbered as if made now, so a list
    // compared with this one may report it as added though it held it too
    // (see compare): never wrong, only less exact.
    void push_back(Record record) { records_.push_back({std::move(record), made()}); }
    // `other`'s element at `from`, shared and keeping its number, as share
    // does: a walk of this list against `other` passes over it.
    void push_back_shared(const SharedList& other, size_type from) {
        records_.push_back(other.records_[from]);
        newest_ = std::max(newest_, records_.back().made);
    }
    template <class... Args>
    const T& emplace_back(Args&&... args) {
        records_.push_back({std::make_shared<T>(std::forward<Args>(args)...), made()});
        return *records_.back().record;
    }
    void pop_back() { records_.pop_back(); }
    void insert(size_type index, T value) {
        records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(index), {std::make_shared<T>(std::move(value)), made()});
    }
    void append(std::vector<T> values) {
        records_.reserve(records_.size() + values.size());
        for (T& value : values) push_back(std::move(value));
    }
    void erase(const_iterator first, const_iterator last) {
        records_.erase(records_.begin() + (first - begin()), records_.begin() + (last - begin()));
    }
    // Drops every element `remove` accepts; returns how many went.
    template <class Remove>
    size_type eraseIf(Remove remove) {
        return std::erase_if(records_, [&remove](const Entry& entry) { return remove(*entry.record); });
    }

    // Walks `after` against `before`, an earlier state of the same list (or
    // a copy of it): `removed` sees each record of `before` that `after` no
    // longer holds and `added` each record of `after` that `before` did not
    // hold (a changed element is both), each in its list's order. Records
    // both hold are passed over without being looked at, so the cost is the
    // length of the lists in pointer steps, whatever their records hold.
    //
    // The lists keep their records' order (elements are changed in place,
    // appended and erased, never moved), so what both hold is a common
    // subsequence. A record numbered after every record of `before` is taken
    // as new; two records that differ between runs of records both hold are
    // taken as one element changed (a prim given the same change in two
    // lists, each its own copy); any other record the walk cannot place is
    // reported as removed. Only identical records are ever passed over, so
    // the answer is right in every case, and small when the lists differ by
    // a few elements.
    template <class Removed, class Added>
    static void compare(const SharedList& before, const SharedList& after, Removed removed, Added added) {
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < before.records_.size() && j < after.records_.size()) {
            const Entry& was = before.records_[i];
            const Entry& is = after.records_[j];
            if (was.record == is.record) {
                ++i;
                ++j;
            } else if (is.made > before.newest_) {
                added(*is.record);
                ++j;
            } else if (i + 1 == before.records_.size() ? j + 1 == after.records_.size()
                                                        : j + 1 < after.records_.size() &&
                                                              before.records_[i + 1].record == after.records_[j + 1].record) {
                removed(*was.record);
                added(*is.record);
                ++i;
                ++j;
            } else {
                removed(*was.record);
                ++i;
            }
        }
        for (; i < before.records_.size(); ++i) removed(*before.records_[i].record);
        for (; j < after.records_.size(); ++j) added(*after.records_[j].record);
    }

    // Equal elements in the same order; a shared record is equal without
    // looking at it.
    friend bool operator==(const SharedList& a, const SharedList& b) {
        return std::equal(a.records_.begin(), a.records_.end(), b.records_.begin(), b.records_.end(),
                          [](const Entry& x, const Entry& y) { return x.record == y.record || *x.record == *y.record; });
    }

private:
    std::uint64_t made() {
        const std::uint64_t number = sharedListRecordsMade.fetch_add(1, std::memory_order_relaxed) + 1;
        newest_ = std::max(newest_, number);
        return number;
    }

    std::vector<Entry> records_;
    // At least the number of every record this list holds.
    std::uint64_t newest_ = 0;
};

}  // namespace tovel::editor
