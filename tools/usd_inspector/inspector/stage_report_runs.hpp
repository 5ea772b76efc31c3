#pragma once

// The pieces of a stage report in pre-order, held in runs of a few hundred
// that later reports of the scene share: a report made from the one before
// takes a reference to every run the edits did not reach and copies only
// the pieces of the runs they did (at most a run's worth either side of
// each range it takes over), so what it copies is the reached prims plus a
// pointer per run. A walk of two reports passes over a run both hold in one
// step (shared_run), and a path is looked for only in the runs whose filter
// of paths may hold it (find).
//
// A run is changed only while this list alone holds it (edit copies it
// first otherwise), so a report another thread reads never changes under
// it. Each piece has a `path`; `piece_flagged(piece)` (found by argument
// lookup) marks the pieces a walk of the flagged ones visits.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tovel {

// Which paths a run of pieces may hold: two bits per path of 4,096, so
// that a full run rules out about 98 of each 100 other paths.
struct StageReportPathFilter {
    static constexpr std::size_t kBits = 4096;
    using Bits = std::pair<std::size_t, std::size_t>;
    static Bits bits_of(std::string_view path) {
        const std::size_t hash = std::hash<std::string_view>{}(path);
        return {hash % kBits, (hash / kBits) % kBits};
    }
    void add(Bits bits) {
        for (const std::size_t bit : {bits.first, bits.second}) words[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    bool may_hold(Bits bits) const {
        const auto set = [&](std::size_t bit) { return (words[bit / 64] >> (bit % 64)) & 1u; };
        return set(bits.first) && set(bits.second);
    }
    std::array<std::uint64_t, kBits / 64> words{};
};

template <class Piece>
class StageReportRuns {
public:
    // Pieces a run is filled to before the next one starts; a run taken over
    // whole may hold fewer (a piece of one an edit split), never none.
    static constexpr std::size_t kRunSize = 256;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Piece;
        using difference_type = std::ptrdiff_t;
        using pointer = const Piece*;
        using reference = const Piece&;

        const_iterator() = default;
        const_iterator(const StageReportRuns* list, std::size_t run) : list_(list), run_(run) {}
        reference operator*() const { return list_->runs_[run_]->pieces[offset_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++offset_ == list_->runs_[run_]->pieces.size()) {
                ++run_;
                offset_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.run_ == b.run_ && a.offset_ == b.offset_;
        }

    private:
        const StageReportRuns* list_ = nullptr;
        std::size_t run_ = 0;
        std::size_t offset_ = 0;
    };

    [[nodiscard]] std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    [[nodiscard]] bool empty() const { return ends_.empty(); }
    [[nodiscard]] const_iterator begin() const { return const_iterator(this, 0); }
    [[nodiscard]] const_iterator end() const { return const_iterator(this, runs_.size()); }
    [[nodiscard]] const Piece& operator[](std::size_t index) const {
        const auto [run, offset] = locate(index);
        return runs_[run]->pieces[offset];
    }

    void push_back(Piece piece) {
        if (runs_.empty() || runs_.back()->pieces.size() >= kRunSize || runs_.back().use_count() != 1) {
            runs_.push_back(std::make_shared<Run>());
            ends_.push_back(size());
        }
        own_run(runs_.size() - 1).add(std::move(piece));
        ++ends_.back();
    }

    // `other`'s pieces [from, to) appended (none past its end): the runs
    // that lie inside the range whole are shared, the pieces of the others
    // copied.
    void append(const StageReportRuns& other, std::size_t from, std::size_t to) {
        to = std::min(to, other.size());
        if (from >= to) return;
        for (auto [run, offset] = other.locate(from); from < to; ++run, offset = 0) {
            const std::shared_ptr<const Run>& source = other.runs_[run];
            const std::size_t run_end = other.ends_[run];
            if (offset == 0 && run_end <= to && !fills_into_last(source->pieces.size())) {
                runs_.push_back(source);
                ends_.push_back(size() + source->pieces.size());
                from = run_end;
                continue;
            }
            const std::size_t last = std::min(run_end, to);
            for (std::size_t at = offset; at < offset + (last - from); ++at) push_back(source->pieces[at]);
            from = last;
        }
    }

    // The piece at `index`, this list's own to change but for its path and
    // its flag (its run counted them): its run is copied first when another
    // list holds it too.
    Piece& edit(std::size_t index) {
        const auto [run, offset] = locate(index);
        return own_run(run).pieces[offset];
    }

    // The index of the piece with `path` among [from, to); runs whose filter
    // rules the path out are passed over unread.
    [[nodiscard]] std::optional<std::size_t> find(std::string_view path, std::size_t from, std::size_t to) const {
        if (from >= to) return std::nullopt;
        const StageReportPathFilter::Bits bits = StageReportPathFilter::bits_of(path);
        for (auto [run, offset] = locate(from); run < runs_.size(); ++run, offset = 0) {
            const std::size_t first = run == 0 ? 0 : ends_[run - 1];
            if (first >= to) break;
            const Run& held = *runs_[run];
            if (!held.filter.may_hold(bits)) continue;
            const std::size_t last = std::min(held.pieces.size(), to - first);
            for (std::size_t at = offset; at < last; ++at) {
                if (held.pieces[at].path == path) return first + at;
            }
        }
        return std::nullopt;
    }

    // How many pieces from `a[i]` and `b[j]` on are one run both hold: the
    // run's length when each index starts one and the runs are the same
    // (their pieces then alike without a look), 0 otherwise.
    [[nodiscard]] static std::size_t shared_run(const StageReportRuns& a, std::size_t i, const StageReportRuns& b,
                                                std::size_t j) {
        if (i >= a.size() || j >= b.size()) return 0;
        const auto [run_a, offset_a] = a.locate(i);
        const auto [run_b, offset_b] = b.locate(j);
        if (offset_a != 0 || offset_b != 0 || a.runs_[run_a] != b.runs_[run_b]) return 0;
        return a.runs_[run_a]->pieces.size();
    }

    // Visits each flagged piece in order; runs holding none are passed over.
    template <class Visit>
    void for_each_flagged(Visit visit) const {
        for (const std::shared_ptr<const Run>& run : runs_) {
            if (run->flagged == 0) continue;
            for (const Piece& piece : run->pieces) {
                if (piece_flagged(piece)) visit(piece);
            }
        }
    }

private:
    struct Run {
        std::vector<Piece> pieces;
        StageReportPathFilter filter;
        std::size_t flagged = 0;
        void add(Piece piece) {
            filter.add(StageReportPathFilter::bits_of(piece.path));
            if (piece_flagged(piece)) ++flagged;
            pieces.push_back(std::move(piece));
        }
    };

    // Whether a run of `count` pieces goes into the last run instead: two
    // runs side by side never hold kRunSize pieces between them, so splits
    // of runs by edits do not leave a trail of small ones behind.
    bool fills_into_last(std::size_t count) const {
        return !runs_.empty() && runs_.back().use_count() == 1 && runs_.back()->pieces.size() + count <= kRunSize;
    }

    Run& own_run(std::size_t run) {
        std::shared_ptr<const Run>& held = runs_[run];
        if (held.use_count() != 1) {
            held = std::make_shared<Run>(*held);
        } else {
            // Another holder may just have let go of it on another thread:
            // its reads come before this change.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        // Every run is made here as a (non-const) Run and handed out only as
        // const: changing the one only this list holds is sound.
        return const_cast<Run&>(*held);
    }

    // The run holding `index` and the index within it; the run count for
    // the end.
    std::pair<std::size_t, std::size_t> locate(std::size_t index) const {
        if (index >= size()) return {runs_.size(), 0};
        const auto after = std::upper_bound(ends_.begin(), ends_.end(), index);
        const auto run = static_cast<std::size_t>(after - ends_.begin());
        return {run, run == 0 ? index : index - ends_[run - 1]};
    }

    std::vector<std::shared_ptr<const Run>> runs_;
    // ends_[i]: the number of pieces in runs 0 to i.
    std::vector<std::size_t> ends_;
};

}  // namespace tovel
