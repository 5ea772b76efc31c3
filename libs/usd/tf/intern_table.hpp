#pragma once

// TfInternTable: the chained hash table behind the interned tokens and path
// nodes. Its links live in the entries themselves (`Entry::next_in_table`;
// the entry's hash is `Entry::key_hash`, or `Entry::hash_in_table()` for an
// entry that computes it rather than store it), so an entry costs one
// allocation and a lookup touches the bucket and its chain only. Sized to a
// power of two, grown at two entries per bucket, shrunk once mostly empty so
// dropping many names gives the memory back. Not locked: callers hold their
// shard's lock.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace tovel::usd {

template <class Entry>
class TfInternTable {
    static constexpr bool kStoresHash = requires(const Entry& e) { e.key_hash; };
    static std::size_t hash_of(const Entry& e) {
        if constexpr (kStoresHash) return e.key_hash;
        else return e.hash_in_table();
    }

public:
    // The entry with `hash` that `same` accepts, or null.
    template <class Same>
    Entry* find(std::size_t hash, Same same) const {
        if (buckets_.empty()) return nullptr;
        for (Entry* e = buckets_[slot(hash)]; e; e = e->next_in_table)
            if constexpr (kStoresHash) {
                if (e->key_hash == hash && same(*e)) return e;
            } else if (same(*e)) {
                return e;
            }
        return nullptr;
    }
    void insert(Entry* entry) {
        if (count_ + 1 > buckets_.size() * kLoad) resize(std::max<std::size_t>(64, buckets_.size() * 2));
        Entry*& head = buckets_[slot(hash_of(*entry))];
        entry->next_in_table = head;
        head = entry;
        ++count_;
    }
    void erase(const Entry* entry) {
        for (Entry** link = &buckets_[slot(hash_of(*entry))]; *link; link = &(*link)->next_in_table) {
            if (*link != entry) continue;
            *link = entry->next_in_table;
            --count_;
            if (buckets_.size() > 64 && count_ * 8 < buckets_.size()) resize(buckets_.size() / 4);
            return;
        }
    }
    std::size_t size() const { return count_; }

private:
    // Entries per bucket before the table doubles: chains of one or two
    // cost little to walk, and a bucket per entry would cost a layer's
    // hundreds of thousands of path nodes another pointer each.
    static constexpr std::size_t kLoad = 2;
    std::size_t slot(std::size_t hash) const { return (hash * 0x9e3779b97f4a7c15ull) >> shift_; }
    void resize(std::size_t buckets) {
        std::vector<Entry*> old = std::move(buckets_);
        buckets_.assign(buckets, nullptr);
        shift_ = 64 - unsigned(std::countr_zero(buckets));
        for (Entry* head : old)
            while (head) {
                Entry* next = head->next_in_table;
                Entry*& bucket = buckets_[slot(hash_of(*head))];
                head->next_in_table = bucket;
                bucket = head;
                head = next;
            }
    }

    std::vector<Entry*> buckets_;
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

}  // namespace tovel::usd
