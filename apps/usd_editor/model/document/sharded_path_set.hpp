#pragma once

// A set of paths split by hash into shards that copies share: a copy takes
// another reference to each shard, and a change first gives the copy its
// own copy of the one shard it reaches. The documents after a run of edits
// each hold the prims collapsed by default (thousands in a large scene);
// with one flat set, each edit that changed it copied all of them, and the
// hierarchy compared two such sets whole. Here a copy is a few hundred
// pointers, and `compare` passes over a shard both sets hold in one step,
// so the difference between a document's set and the one before it costs
// what the edit changed.
//
// Each shard keeps its paths sorted, so two shards are compared by one
// merge. The shard count is fixed when the set is first filled (about 64
// paths a shard for the size it is reserved for) and made four times larger
// once the set outgrows it; two sets of different counts are compared path
// by path, never answered wrong. A shard another thread reads through its
// own copy is never changed in place, because that copy's reference keeps
// it shared.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tovel::editor {

class ShardedPathSet {
    using Shard = std::vector<std::string>;
    using ShardPointer = std::shared_ptr<const Shard>;

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        const_iterator(const ShardPointer* shard, const ShardPointer* end) : shard_(shard), end_(end) { settle(); }
        reference operator*() const { return (**shard_)[offset_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++offset_ == (*shard_)->size()) {
                ++shard_;
                offset_ = 0;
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
            return shard_ == other.shard_ && offset_ == other.offset_;
        }

    private:
        void settle() {
            while (shard_ != end_ && (*shard_)->empty()) ++shard_;
        }
        const ShardPointer* shard_ = nullptr;
        const ShardPointer* end_ = nullptr;
        std::size_t offset_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;

    ShardedPathSet() = default;
    ShardedPathSet(std::initializer_list<std::string> paths);
    // NOLINTNEXTLINE(google-explicit-constructor): a set of paths is one
    ShardedPathSet(const std::unordered_set<std::string>& paths);

    // Sizes the shards for `expected` paths; only while the set is empty.
    void reserve(std::size_t expected);
    // True when the path was not in the set.
    bool insert(std::string_view path);
    // True when the path was in the set.
    bool erase(std::string_view path);

    bool contains(std::string_view path) const;
    std::size_t count(std::string_view path) const { return contains(path) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {shards_.data(), shards_.data() + shards_.size()}; }
    const_iterator end() const { return {shards_.data() + shards_.size(), shards_.data() + shards_.size()}; }

    // `removed(path)` for each path of `before` that `after` lacks and
    // `added(path)` for each path of `after` that `before` lacks. A shard
    // both hold is passed over unread, so sets copied from one another cost
    // the shards that differ.
    template <class Removed, class Added>
    static void compare(const ShardedPathSet& before, const ShardedPathSet& after, Removed removed, Added added) {
        if (before.shift_ != after.shift_ || before.shards_.size() != after.shards_.size()) {
            for (const std::string& path : before) {
                if (!after.contains(path)) removed(path);
            }
            for (const std::string& path : after) {
                if (!before.contains(path)) added(path);
            }
            return;
        }
        for (std::size_t i = 0; i < before.shards_.size(); ++i) {
            if (before.shards_[i] == after.shards_[i]) continue;
            const Shard& was = *before.shards_[i];
            const Shard& is = *after.shards_[i];
            auto a = was.begin();
            auto b = is.begin();
            while (a != was.end() || b != is.end()) {
                if (b == is.end() || (a != was.end() && *a < *b)) {
                    removed(*a++);
                } else if (a == was.end() || *b < *a) {
                    added(*b++);
                } else {
                    ++a;
                    ++b;
                }
            }
        }
    }

    friend bool operator==(const ShardedPathSet& a, const ShardedPathSet& b);

private:
    static constexpr std::size_t kPerShard = 64;
    static constexpr std::size_t kMaxShards = 1 << 14;

    std::size_t indexOf(std::string_view path) const;
    // The set made again with shards for its size, when it has outgrown them.
    void growIfFull();

    std::vector<ShardPointer> shards_;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace tovel::editor
