#include "libs/usd/tf/token.hpp"

#include <mutex>
#include <unordered_set>

namespace tovel::usd {
namespace {

using Rep = TfToken::Rep;

struct RepHash {
    using is_transparent = void;
    std::size_t operator()(const Rep* rep) const { return rep->text_hash; }
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
struct RepEqual {
    using is_transparent = void;
    bool operator()(const Rep* a, const Rep* b) const { return a == b; }
    bool operator()(std::string_view a, const Rep* b) const { return a == b->text; }
    bool operator()(const Rep* a, std::string_view b) const { return a->text == b; }
};

struct Shard {
    std::mutex mutex;
    std::unordered_set<Rep*, RepHash, RepEqual> reps;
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
    std::size_t hash = std::hash<std::string_view>()(text);
    Shard& shard = shard_for(hash);
    std::lock_guard lock(shard.mutex);
    auto it = shard.reps.find(text);
    if (it != shard.reps.end()) {
        // Under the shard lock a count can rise from zero only here, and the
        // releasing thread rechecks it under the same lock before freeing.
        (*it)->refs.fetch_add(1, std::memory_order_relaxed);
        rep_ = *it;
        return;
    }
    auto* rep = new Rep;
    rep->text_hash = hash;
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
    Shard& shard = shard_for(rep->text_hash);
    std::unique_lock lock(shard.mutex);
    if (rep->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    shard.reps.erase(rep);
    // Give back the bucket array too once the shard has mostly emptied.
    if (shard.reps.bucket_count() > 64 && shard.reps.size() * 8 < shard.reps.bucket_count())
        shard.reps.rehash(shard.reps.size() * 2);
    lock.unlock();
    delete rep;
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
