#pragma once

// A list of records that copies by sharing them: each element is held once
// on the heap, in runs of a few hundred that lists share too, and a copy of
// the list takes another reference to every run instead of copying an
// element. Changing an element through `edit` first gives this list its own
// copy of the run, then of the record, when another list still holds them,
// so lists stay values to whoever reads them. The editor's stage hands a new
// document to the window after every structural edit; with 50,000 prims,
// each carrying its components and attributes, copying them all for each
// document was most of the pause after the edit, and a reference to each
// of them most of what was left.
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
#include <string_view>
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

    // Records are kept in runs (chunks) that copies of the list share as
    // well: a copy takes a reference to each chunk, not to each record, and
    // a change first gives this list its own copy of the chunk it reaches
    // (then of the record). A walk of two lists passes over a chunk both
    // hold in one step. A chunk holds up to kChunkLimit records and never
    // none; it is split in two when an insert fills it past the limit.
    static constexpr size_type kChunkSize = 256;
    static constexpr size_type kChunkLimit = 2 * kChunkSize;

private:
    struct Entry {
        Record record;
        std::uint64_t made = 0;
    };
    using Chunk = std::vector<Entry>;
    using ChunkPointer = std::shared_ptr<const Chunk>;
    // The least and greatest path of a chunk's records, viewing their own
    // paths: valid while the chunk is unchanged, which every change of it
    // through this list ends (another list changes only its own copy).
    struct Span {
        bool known = false;
        std::string_view least;
        std::string_view greatest;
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
        const_iterator(const SharedList* list, size_type index) : list_(list), index_(index) { settle(); }

        reference operator*() const { return *entry().record; }
        pointer operator->() const { return entry().record.get(); }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() {
            ++index_;
            if (++offset_ == (*list_->chunks_[chunk_]).size()) {
                ++chunk_;
                offset_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) { const_iterator was = *this; ++*this; return was; }
        const_iterator& operator--() {
            --index_;
            if (offset_ == 0) {
                --chunk_;
                offset_ = (*list_->chunks_[chunk_]).size();
            }
            --offset_;
            return *this;
        }
        const_iterator operator--(int) { const_iterator was = *this; --*this; return was; }
        const_iterator& operator+=(difference_type n) {
            index_ = static_cast<size_type>(static_cast<difference_type>(index_) + n);
            settle();
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const Entry& entry() const { return (*list_->chunks_[chunk_])[offset_]; }
        void settle() {
            if (list_ == nullptr) return;
            const auto [chunk, offset] = list_->locate(index_);
            chunk_ = chunk;
            offset_ = offset;
        }

        const SharedList* list_ = nullptr;
        size_type index_ = 0;
        size_type chunk_ = 0;
        size_type offset_ = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    SharedList() = default;
    SharedList(std::initializer_list<T> values) {
        for (const T& value : values) push_back(value);
    }
    SharedList(std::vector<T> values) {  // NOLINT: a list of values is a list
        for (T& value : values) push_back(std::move(value));
    }

    size_type size() const { return ends_.empty() ? 0 : ends_.back(); }
    bool empty() const { return ends_.empty(); }
    void reserve(size_type count) {
        chunks_.reserve(count / kChunkSize + 1);
        ends_.reserve(count / kChunkSize + 1);
    }
    void clear() {
        chunks_.clear();
        ends_.clear();
        spans_.clear();
        firstChunks_.clear();
    }

    const T& operator[](size_type index) const { return *entryAt(index).record; }
    const T& front() const { return *chunks_.front()->front().record; }
    const T& back() const { return *chunks_.back()->back().record; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The element at `index`, this list's own to change: copied first when
    // another list holds it too.
    T& edit(size_type index) {
        const auto [chunk, offset] = locate(index);
        Entry& entry = editChunk(chunk)[offset];
        const T* was = entry.record.get();
        T& own = editShared(entry.record);
        if (&own != was) entry.made = made();
        return own;
    }
    // The record itself, to share with another list.
    const Record& record(size_type index) const { return entryAt(index).record; }
    // The element at `index` replaced by `other`'s element at `from`, an
    // equal record this list then shares. It keeps the number `other` gave
    // it, so a walk of this list against `other` (see compare) passes over
    // it and over the records after it that both hold, as it does for a
    // copy.
    void share(size_type index, const SharedList& other, size_type from) {
        const auto [chunk, offset] = locate(index);
        Entry& entry = editChunk(chunk)[offset];
        entry = other.entryAt(from);
        newest_ = std::max(newest_, entry.made);
    }

    void push_back(T value) { pushEntry({std::make_shared<T>(std::move(value)), made()}); }
    // Another list's record, shared. It is numbered as if made now, so a list
    // compared with this one may report it as added though it held it too
    // (see compare): never wrong, only less exact.
    void push_back(Record record) { pushEntry({std::move(record), made()}); }
    // `other`'s element at `from`, shared and keeping its number, as share
    // does: a walk of this list against `other` passes over it.
    void push_back_shared(const SharedList& other, size_type from) {
        const Entry& entry = other.entryAt(from);
        newest_ = std::max(newest_, entry.made);
        pushEntry(entry);
    }
    template <class... Args>
    const T& emplace_back(Args&&... args) {
        pushEntry({std::make_shared<T>(std::forward<Args>(args)...), made()});
        return back();
    }
    void pop_back() { eraseRange(size() - 1, size()); }
    void insert(size_type index, T value) {
        Entry entry{std::make_shared<T>(std::move(value)), made()};
        if (index == size()) {
            pushEntry(std::move(entry));
            return;
        }
        const auto [chunk, offset] = locate(index);
        Chunk& own = editChunk(chunk);
        own.insert(own.begin() + static_cast<std::ptrdiff_t>(offset), std::move(entry));
        if (own.size() > kChunkLimit) {
            auto second = std::make_shared<Chunk>(own.begin() + static_cast<std::ptrdiff_t>(kChunkSize), own.end());
            own.resize(kChunkSize);
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk + 1), std::move(second));
            ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(chunk), 0);
            if (chunk + 1 < spans_.size()) spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(chunk + 1), Span{});
        }
        recountFrom(chunk);
    }
    void append(std::vector<T> values) {
        for (T& value : values) push_back(std::move(value));
    }
    void erase(const_iterator first, const_iterator last) {
        eraseRange(static_cast<size_type>(first - begin()), static_cast<size_type>(last - begin()));
    }
    // Drops every element `remove` accepts; returns how many went. Only the
    // chunks that hold one are copied.
    template <class Remove>
    size_type eraseIf(Remove remove) {
        return eraseFrom([](size_type) { return true; }, remove);
    }

    // Records with a path (prims, tree nodes): each chunk knows the least and
    // greatest path it holds, so a search for the paths between two texts
    // looks into the chunks whose span meets them only. A list in the
    // server's pre-order holds a subtree in a run of a few chunks; a list in
    // no order at all is walked whole, never answered wrong.
    static constexpr bool kKeyed = requires(const T& value) { std::string_view(value.path); };

    // The indices, in order, of the elements `accept` takes; `accept` must
    // take none whose path lies outside [least, greatest]. The span of a
    // chunk changed (or made) since it was last asked is found again here:
    // the first search of a list made afresh reads every path once.
    template <class Accept>
        requires kKeyed
    std::vector<size_type> indicesWithin(std::string_view least, std::string_view greatest, Accept accept) {
        return collect([&](size_type chunk) { return mayHold(chunk, least, greatest); }, accept);
    }
    // The same without finding spans: a chunk whose span is not known yet is
    // looked into whole, so this writes nothing and may run beside other
    // readers of the list.
    template <class Accept>
        requires kKeyed
    std::vector<size_type> indicesWithin(std::string_view least, std::string_view greatest, Accept accept) const {
        return collect(
            [&](size_type chunk) {
                return chunk >= spans_.size() || !spans_[chunk].known || meets(spans_[chunk], least, greatest);
            },
            accept);
    }
    // The same for a search that a chunk's span alone rules in or out:
    // `mayHold(least, greatest)` must be true for every chunk whose paths lie
    // between the two and that holds an element `accept` takes. Writes
    // nothing, as above.
    template <class MayHold, class Accept>
        requires kKeyed
    std::vector<size_type> indicesWhereSpans(MayHold mayHold, Accept accept) const {
        return collect(
            [&](size_type chunk) {
                return chunk >= spans_.size() || !spans_[chunk].known ||
                       mayHold(spans_[chunk].least, spans_[chunk].greatest);
            },
            accept);
    }
    // Finds every chunk's span now: on the thread that made the list, so the
    // first search of it elsewhere reads no path for it.
    void findSpans()
        requires kKeyed
    {
        for (size_type chunk = 0; chunk < chunks_.size(); ++chunk) mayHold(chunk, {}, {});
    }
    // eraseIf for a `remove` that takes no element whose path lies outside
    // [least, greatest].
    template <class Remove>
        requires kKeyed
    size_type eraseWithin(std::string_view least, std::string_view greatest, Remove remove) {
        return eraseFrom([&](size_type chunk) { return mayHold(chunk, least, greatest); }, remove);
    }

    // Walks `after` against `before`, an earlier state of the same list (or
    // a copy of it): `removed` sees each record of `before` that `after` no
    // longer holds and `added` each record of `after` that `before` did not
    // hold (a changed element is both), each in its list's order. Records
    // both hold are passed over without being looked at, a chunk both hold
    // in one step, so the cost is the number of chunks and the length of
    // the runs that differ, whatever the records hold.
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
        compareIndexed(
            before, after, [&removed](size_type, const T& value) { removed(value); },
            [&added](size_type, const T& value) { added(value); });
    }
    // compare, telling each record's index in its own list as well:
    // `removed(index in before, element)`, `added(index in after, element)`.
    template <class Removed, class Added>
    static void compareIndexed(const SharedList& before, const SharedList& after, Removed removed, Added added) {
        Cursor was(before);
        Cursor is(after);
        while (!was.done() && !is.done()) {
            if (was.atChunkStart() && is.atChunkStart() && was.chunk() == is.chunk()) {
                was.skipChunk();
                is.skipChunk();
            } else if (was.entry().record == is.entry().record) {
                was.next();
                is.next();
            } else if (is.entry().made > before.newest_) {
                added(is.index(), *is.entry().record);
                is.next();
            } else if (was.last() ? is.last() : !is.last() && was.peek().record == is.peek().record) {
                removed(was.index(), *was.entry().record);
                added(is.index(), *is.entry().record);
                was.next();
                is.next();
            } else {
                removed(was.index(), *was.entry().record);
                was.next();
            }
        }
        for (; !was.done(); was.next()) removed(was.index(), *was.entry().record);
        for (; !is.done(); is.next()) added(is.index(), *is.entry().record);
    }

    // Whether the lists hold, in the same order, elements `same` takes as
    // equal; a shared record is equal without being looked at, a shared
    // chunk without its records being looked at.
    template <class Same>
    static bool equalBy(const SharedList& a, const SharedList& b, Same same) {
        if (a.size() != b.size()) return false;
        Cursor x(a);
        Cursor y(b);
        while (!x.done()) {
            if (x.atChunkStart() && y.atChunkStart() && x.chunk() == y.chunk()) {
                x.skipChunk();
                y.skipChunk();
                continue;
            }
            if (x.entry().record != y.entry().record && !same(*x.entry().record, *y.entry().record)) return false;
            x.next();
            y.next();
        }
        return true;
    }

    // Equal elements in the same order.
    friend bool operator==(const SharedList& a, const SharedList& b) {
        return equalBy(a, b, [](const T& x, const T& y) { return x == y; });
    }

private:
    // A place in a list, walked forward.
    class Cursor {
    public:
        explicit Cursor(const SharedList& list) : list_(list) {}
        bool done() const { return chunk_ == list_.chunks_.size(); }
        const Entry& entry() const { return (*list_.chunks_[chunk_])[offset_]; }
        const ChunkPointer& chunk() const { return list_.chunks_[chunk_]; }
        bool atChunkStart() const { return offset_ == 0; }
        size_type index() const { return (chunk_ == 0 ? 0 : list_.ends_[chunk_ - 1]) + offset_; }
        // Whether this is the list's last entry.
        bool last() const { return chunk_ + 1 == list_.chunks_.size() && offset_ + 1 == chunk()->size(); }
        // The entry after this one; only when this is not the last.
        const Entry& peek() const {
            return offset_ + 1 < chunk()->size() ? (*chunk())[offset_ + 1] : list_.chunks_[chunk_ + 1]->front();
        }
        void next() {
            if (++offset_ == chunk()->size()) skipChunk();
        }
        void skipChunk() {
            ++chunk_;
            offset_ = 0;
        }

    private:
        const SharedList& list_;
        size_type chunk_ = 0;
        size_type offset_ = 0;
    };

    // The chunk holding `index` and the index within it; the chunk count
    // and 0 for the end. The chunk lies between those holding the first
    // indices of its block and of the next, most often one or two chunks:
    // reading by index costs about what reading a vector does.
    std::pair<size_type, size_type> locate(size_type index) const {
        if (index >= size()) return {chunks_.size(), index - size()};
        const size_type block = index / kBlock;
        const size_type last = block + 1 < firstChunks_.size() ? firstChunks_[block + 1] : chunks_.size() - 1;
        const auto after = std::upper_bound(ends_.begin() + static_cast<std::ptrdiff_t>(firstChunks_[block]),
                                            ends_.begin() + static_cast<std::ptrdiff_t>(last + 1), index);
        const auto chunk = static_cast<size_type>(after - ends_.begin());
        return {chunk, chunk == 0 ? index : index - ends_[chunk - 1]};
    }
    const Entry& entryAt(size_type index) const {
        const auto [chunk, offset] = locate(index);
        return (*chunks_[chunk])[offset];
    }
    // Whatever the caller changes in it, its span is summed up again before
    // it is next asked.
    Chunk& editChunk(size_type chunk) {
        if (chunk < spans_.size()) spans_[chunk].known = false;
        return editShared(chunks_[chunk]);
    }
    // eraseIf among the chunks `mayHoldChunk` takes.
    template <class MayHold, class Remove>
    size_type eraseFrom(MayHold mayHoldChunk, Remove remove) {
        const auto removes = [&remove](const Entry& entry) { return remove(*entry.record); };
        size_type removed = 0;
        for (size_type chunk = 0; chunk < chunks_.size(); ++chunk) {
            if (!mayHoldChunk(chunk)) continue;
            const Chunk& shared = *chunks_[chunk];
            if (std::none_of(shared.begin(), shared.end(), removes)) continue;
            removed += std::erase_if(editChunk(chunk), removes);
        }
        if (removed != 0) dropEmptyChunks();
        return removed;
    }
    template <class MayHold, class Accept>
    std::vector<size_type> collect(MayHold mayHoldChunk, Accept accept) const {
        std::vector<size_type> found;
        for (size_type chunk = 0; chunk < chunks_.size(); ++chunk) {
            if (!mayHoldChunk(chunk)) continue;
            const Chunk& entries = *chunks_[chunk];
            const size_type first = chunk == 0 ? 0 : ends_[chunk - 1];
            for (size_type i = 0; i < entries.size(); ++i) {
                if (accept(*entries[i].record)) found.push_back(first + i);
            }
        }
        return found;
    }
    static bool meets(const Span& span, std::string_view least, std::string_view greatest) {
        return !(span.greatest < least || greatest < span.least);
    }
    bool mayHold(size_type chunk, std::string_view least, std::string_view greatest)
        requires kKeyed
    {
        if (spans_.size() < chunks_.size()) spans_.resize(chunks_.size());
        Span& span = spans_[chunk];
        if (!span.known) {
            const Chunk& entries = *chunks_[chunk];
            span.least = span.greatest = entries.front().record->path;
            for (const Entry& entry : entries) {
                const std::string_view path = entry.record->path;
                span.least = std::min(span.least, path);
                span.greatest = std::max(span.greatest, path);
            }
            span.known = true;
        }
        return meets(span, least, greatest);
    }
    void pushEntry(Entry entry) {
        if (chunks_.empty() || chunks_.back()->size() >= kChunkSize) {
            chunks_.push_back(std::make_shared<Chunk>());
            ends_.push_back(size());
            spans_.resize(std::min(spans_.size(), chunks_.size() - 1));
        }
        editChunk(chunks_.size() - 1).push_back(std::move(entry));
        if (ends_.back()++ % kBlock == 0) firstChunks_.push_back(static_cast<std::uint32_t>(chunks_.size() - 1));
    }
    void recountFrom(size_type chunk) {
        size_type end = chunk == 0 ? 0 : ends_[chunk - 1];
        for (size_type i = chunk; i < chunks_.size(); ++i) ends_[i] = end += chunks_[i]->size();
        firstChunks_.resize((size() + kBlock - 1) / kBlock);
        size_type holding = 0;
        for (size_type block = 0; block < firstChunks_.size(); ++block) {
            while (ends_[holding] <= block * kBlock) ++holding;
            firstChunks_[block] = static_cast<std::uint32_t>(holding);
        }
    }
    void dropEmptyChunks() {
        // Each span moves with its chunk.
        size_type kept = 0;
        for (size_type i = 0; i < chunks_.size(); ++i) {
            if (chunks_[i]->empty()) continue;
            if (i < spans_.size()) {
                spans_[kept] = spans_[i];
            } else if (kept < spans_.size()) {
                spans_[kept] = Span{};
            }
            chunks_[kept++] = std::move(chunks_[i]);
        }
        chunks_.resize(kept);
        spans_.resize(std::min(spans_.size(), kept));
        ends_.resize(kept);
        recountFrom(0);
    }
    void eraseRange(size_type first, size_type last) {
        if (first >= last) return;
        auto [chunk, offset] = locate(first);
        for (size_type left = last - first; left != 0; ++chunk, offset = 0) {
            const size_type count = std::min(left, chunks_[chunk]->size() - offset);
            Chunk& own = editChunk(chunk);
            own.erase(own.begin() + static_cast<std::ptrdiff_t>(offset),
                      own.begin() + static_cast<std::ptrdiff_t>(offset + count));
            left -= count;
        }
        dropEmptyChunks();
    }
    std::uint64_t made() {
        const std::uint64_t number = sharedListRecordsMade.fetch_add(1, std::memory_order_relaxed) + 1;
        newest_ = std::max(newest_, number);
        return number;
    }

    std::vector<ChunkPointer> chunks_;
    // spans_[i]: the span of chunks_[i], for as many chunks as were asked.
    std::vector<Span> spans_;
    // ends_[i]: the number of records in chunks 0 to i.
    std::vector<size_type> ends_;
    // firstChunks_[b]: the chunk holding index b * kBlock.
    static constexpr size_type kBlock = 64;
    std::vector<std::uint32_t> firstChunks_;
    // At least the number of every record this list holds.
    std::uint64_t newest_ = 0;
};

}  // namespace tovel::editor
