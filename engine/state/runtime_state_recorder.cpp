/*
 * Keeps a history of encoded capsules in a deque and their asset payloads in a map shared between
 * entries. Recording strips the payloads, encodes the rest, counts a reference per listed asset
 * and then evicts from the front until the total fits the budget. Dropping an entry gives its
 * references back, and a payload goes with its last one. Lookup decodes an entry and fills the
 * payloads in again from the map.
 */
#include "engine/state/runtime_state_recorder.hpp"

#include "engine/state/json_numbers.hpp"
#include "engine/state/runtime_capsule_codec.hpp"

#include <utility>

namespace tovel {

namespace {

// Asset 7 with hash 42 gives "7:42"; without the separator, 1 and 23 would collide with 12 and 3.
std::string asset_key(StableAssetId asset_id, std::uint64_t content_hash) {
    std::string key;
    append_json_unsigned(key, asset_id.value);
    key += ':';
    append_json_unsigned(key, content_hash);
    return key;
}

}  // namespace

void RuntimeStateRecorder::set_byte_budget(std::uint64_t byte_budget) {
    byte_budget_ = byte_budget;
    trim();
}

void RuntimeStateRecorder::record(const RuntimeCapsule& capsule) {
    if (byte_budget_ == 0) return;
    Entry entry;
    entry.tick = capsule.state.tick;
    std::vector<std::pair<std::string, std::vector<std::byte>>> new_payloads;
    // A copy, because the payloads are moved out below and the caller's capsule must stay
    // untouched.
    std::vector<CookedAssetBlob> stripped = capsule.state.assets;
    for (auto& asset : stripped) {
        auto key = asset_key(asset.asset_id, asset.content_hash);
        if (!asset.compressed_payload.empty() && !payloads_.contains(key)) {
            new_payloads.emplace_back(key, std::move(asset.compressed_payload));
        }
        asset.compressed_payload.clear();
        // The key is listed even when the asset came without a payload, so references can exist
        // for a key that has no stored bytes.
        entry.asset_keys.push_back(std::move(key));
    }
    entry.bytes = encode_runtime_capsule(capsule, std::move(stripped));

    std::uint64_t size = entry.bytes.size();
    for (const auto& [key, payload] : new_payloads) size += payload.size();
    // A size equal to the budget is still accepted.
    if (size > byte_budget_) {
        clear();
        return;
    }
    for (auto& [key, payload] : new_payloads) {
        byte_total_ += payload.size();
        payloads_.emplace(std::move(key), std::move(payload));
    }
    for (const auto& key : entry.asset_keys) ++payload_references_[key];
    byte_total_ += entry.bytes.size();
    entries_.push_back(std::move(entry));
    trim();
}

// Only undoes the accounting; the caller removes the entry itself. The entry must still hold its
// bytes and keys, so call this before moving from it.
void RuntimeStateRecorder::release(const Entry& entry) {
    byte_total_ -= entry.bytes.size();
    for (const auto& key : entry.asset_keys) {
        const auto count = payload_references_.find(key);
        if (count == payload_references_.end()) continue;
        if (--count->second != 0) continue;
        if (const auto payload = payloads_.find(key); payload != payloads_.end()) {
            byte_total_ -= payload->second.size();
            payloads_.erase(payload);
        }
        payload_references_.erase(count);
    }
}

// This can evict even the newest entry. With budget 100, a 90-byte payload shared by entries of 5
// and 20 bytes totals 115; dropping the older leaves 110, so the newer goes too.
void RuntimeStateRecorder::trim() {
    while (!entries_.empty() && byte_total_ > byte_budget_) {
        release(entries_.front());
        entries_.pop_front();
    }
}

void RuntimeStateRecorder::clear() {
    entries_.clear();
    payloads_.clear();
    payload_references_.clear();
    byte_total_ = 0;
}

void RuntimeStateRecorder::discard_after(std::uint64_t tick) {
    std::deque<Entry> kept;
    for (auto& entry : entries_) {
        if (entry.tick > tick) {
            release(entry);
        } else {
            kept.push_back(std::move(entry));
        }
    }
    entries_ = std::move(kept);
}

std::optional<RuntimeCapsule> RuntimeStateRecorder::nearest(std::uint64_t tick) const {
    if (entries_.empty()) return std::nullopt;
    // The entry before the first one recorded after `tick`; entries are
    // normally in ascending tick order, so this is the latest at or before it.
    std::size_t first_after = entries_.size();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].tick > tick) {
            first_after = i;
            break;
        }
    }
    // With entries at ticks 10, 20 and 30, asking for 25 stops at index 2 and decodes index 1,
    // tick 20; asking for 5 stops at index 0 and finds nothing.
    if (first_after == 0) return std::nullopt;
    auto capsule = decode_runtime_capsule(entries_[first_after - 1].bytes);
    for (auto& asset : capsule.state.assets) {
        const auto payload = payloads_.find(asset_key(asset.asset_id, asset.content_hash));
        // Copied, so the result survives a later eviction. Without a stored payload the asset
        // keeps its empty one.
        if (payload != payloads_.end()) asset.compressed_payload = payload->second;
    }
    return capsule;
}

bool RuntimeStateRecorder::has_asset_payload(StableAssetId asset_id, std::uint64_t content_hash) const {
    return payloads_.contains(asset_key(asset_id, content_hash));
}

std::uint64_t RuntimeStateRecorder::payload_references(StableAssetId asset_id, std::uint64_t content_hash) const {
    const auto found = payload_references_.find(asset_key(asset_id, content_hash));
    return found == payload_references_.end() ? 0 : found->second;
}

}  // namespace tovel
