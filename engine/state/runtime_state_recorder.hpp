#pragma once

// A rolling in-memory history of runtime capsules, for answering "the state
// at or before tick N" (time travel). Capsules are kept encoded and without
// their asset payloads; each distinct payload is kept once, under its asset
// key ("<asset id>:<content hash>"), with a count of the entries that list it.
// The oldest entries go first when the byte budget is exceeded.
//
// Not thread-safe: the owning world serialises every call.

#include "engine/core/ids/stable_id.hpp"
#include "engine/state/runtime_capsule.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel {

class RuntimeStateRecorder {
public:
    struct Entry {
        std::uint64_t tick = 0;
        std::vector<std::byte> bytes;  // the capsule encoded with every payload emptied
        std::vector<std::string> asset_keys;  // one per asset, in the capsule's asset order
    };

    // A budget of 0 disables recording.
    explicit RuntimeStateRecorder(std::uint64_t byte_budget) : byte_budget_(byte_budget) {}

    void set_byte_budget(std::uint64_t byte_budget);
    // Stores the capsule (payloads it brings that are not held yet are
    // copied). A capsule that alone exceeds the budget is not kept and empties
    // the whole history. Taken by reference: the recorder keeps only bytes, so
    // it neither copies nor frees the caller's world state.
    void record(const RuntimeCapsule& capsule);
    void trim();
    // Drops everything; the budget stays.
    void clear();
    // Drops every entry recorded for a tick after `tick`, releasing their
    // payloads: after a restore to `tick`, later entries belong to a timeline
    // that no longer exists.
    void discard_after(std::uint64_t tick);

    // The latest capsule recorded at or before `tick`, payloads put back.
    [[nodiscard]] std::optional<RuntimeCapsule> nearest(std::uint64_t tick) const;
    [[nodiscard]] bool has_asset_payload(StableAssetId asset_id, std::uint64_t content_hash) const;

    [[nodiscard]] std::uint64_t byte_budget() const { return byte_budget_; }
    // Encoded entries plus stored payloads, each payload counted once.
    [[nodiscard]] std::uint64_t byte_total() const { return byte_total_; }
    [[nodiscard]] const std::deque<Entry>& entries() const { return entries_; }
    // How many entries list the asset key; 0 when none.
    [[nodiscard]] std::uint64_t payload_references(StableAssetId asset_id, std::uint64_t content_hash) const;

private:
    void release(const Entry& entry);

    std::uint64_t byte_budget_ = 0;
    std::uint64_t byte_total_ = 0;
    std::deque<Entry> entries_;
    std::unordered_map<std::string, std::vector<std::byte>> payloads_;
    std::unordered_map<std::string, std::uint64_t> payload_references_;
};

}  // namespace tovel
