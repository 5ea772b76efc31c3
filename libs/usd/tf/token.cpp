#include "libs/usd/tf/token.hpp"

#include <mutex>

#include "libs/usd/tf/intern_table.hpp"
#include "libs/usd/tf/slab_pool.hpp"

namespace tovel::usd {
namespace {

using Rep = TfToken::Rep;

struct Shard {
    std::mutex mutex;
    TfInternTable<Rep> reps;
    TfSlabPool<Rep> pool;  // where this shard's reps live; guarded by `mutex`
};

constexpr std::size_t kShards = 64;

Shard* shards() {
    static Shard* table = new Shard[kShards];  // never destroyed: tokens may outlive static destructors
    return table;
}

Shard& shard_for(std::size_t text_hash) { return shards()[(text_hash >> 7) % kShards]; }

const std::string& empty_string() {
    static const std::string empty;
    return empty;
}

}  // namespace

TfToken::TfToken(std::string_view text) {
    if (text.empty()) return;
    const std::size_t hash = std::uint32_t(std::hash<std::string_view>()(text));
    Shard& shard = shard_for(hash);
    std::lock_guard lock(shard.mutex);
    if (Rep* found = shard.reps.find(hash, [&](const Rep& r) { return r.text == text; })) {
        // Under the shard lock a count can rise from zero only here, and the
        // releasing thread rechecks it under the same lock before freeing.
        found->refs.fetch_add(1, std::memory_order_relaxed);
        rep_ = found;
        return;
    }
    auto* rep = new (shard.pool.allocate()) Rep;
    rep->key_hash = hash;
    rep->text.assign(text);
    shard.reps.insert(rep);
    rep_ = rep;
}

void TfToken::release() noexcept {
    Rep* rep = rep_;
    rep_ = nullptr;
    if (!rep) return;
    // Drop a reference that is not the last without the lock.
    std::uint32_t refs = rep->refs.load(std::memory_order_relaxed);
    while (refs > 1)
        if (rep->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel)) return;
    // Possibly the last: decide under the lock, where no one can find it anew.
    Shard& shard = shard_for(rep->key_hash);
    std::lock_guard lock(shard.mutex);
    if (rep->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    shard.reps.erase(rep);
    rep->~Rep();
    shard.pool.deallocate(rep);
}

const std::string& TfToken::GetString() const { return rep_ ? rep_->text : empty_string(); }

std::strong_ordering TfToken::operator<=>(const TfToken& other) const {
    if (rep_ == other.rep_) return std::strong_ordering::equal;
    return GetString().compare(other.GetString()) <=> 0;
}

std::size_t TfToken::InternedCount() {
    std::size_t count = 0;
    for (std::size_t i = 0; i < kShards; ++i) {
        std::lock_guard lock(shards()[i].mutex);
        count += shards()[i].reps.size();
    }
    return count;
}

}  // namespace tovel::usd
