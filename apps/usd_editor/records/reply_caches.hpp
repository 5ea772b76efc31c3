#pragma once

// The model's two small caches of server replies kept with their entity tags:
// received stage envelopes by request scope, and project descriptions by
// request URL. Each is a plain value with its own use clock: every store and
// every hit advances the clock and stamps the entry, and the entry with the
// oldest stamp leaves first once the cache is over capacity.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/project_response.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

struct CachedRemoteStage {
  RemoteStageResponse envelope;
  std::string etag;  // never empty
  std::uint64_t lastUsed = 0;
};

struct CachedProjectResponse {
  ProjectResponse project;
  std::string etag;
  std::uint64_t lastUsed = 0;
};

// Entries are keyed by text and carry `etag` and `lastUsed` members.
template <class Entry, std::size_t Capacity>
class UseClockCache {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  // Stores `entry` under `key`, replacing any older entry of that key, unless
  // its tag is empty (then nothing changes, the clock included). Evicts the
  // least recently used other keys while over capacity; the entry just stored
  // always stays. With `dropped`, the entries replaced or evicted are moved
  // there instead of freed (a caller may free a large one elsewhere).
  bool store(const std::string& key, Entry entry, std::vector<Entry>* dropped = nullptr) {
    if (entry.etag.empty()) return false;
    entry.lastUsed = ++clock_;
    const auto [at, inserted] = entries_.try_emplace(key, std::move(entry));
    if (!inserted) {
      if (dropped) dropped->push_back(std::move(at->second));
      at->second = std::move(entry);  // only moved from when it was not placed
    }
    while (entries_.size() > Capacity) {
      auto oldest = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) continue;
        if (oldest == entries_.end() || it->second.lastUsed < oldest->second.lastUsed) oldest = it;
      }
      if (dropped) dropped->push_back(std::move(oldest->second));
      entries_.erase(oldest);
    }
    return true;
  }

  // A copy of the entry of `key`, stamped with the advanced clock; none (and
  // the clock unchanged) when the key has no entry.
  std::optional<Entry> lookup(const std::string& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    it->second.lastUsed = ++clock_;
    return it->second;
  }

  bool contains(const std::string& key) const { return entries_.count(key) != 0; }
  std::size_t size() const { return entries_.size(); }
  std::uint64_t clock() const { return clock_; }
  void clear() { entries_.clear(); }

 private:
  std::map<std::string, Entry> entries_;
  std::uint64_t clock_ = 0;
};

// Keyed by the request's scope. An envelope without an entity tag is never
// cached.
using RemoteStageCache = UseClockCache<CachedRemoteStage, 16>;

// Keyed by the absolute request URL; neither an empty tag nor an empty key is
// stored.
class ProjectResponseCache {
 public:
  static constexpr std::size_t kCapacity = 12;

  bool remember(const ProjectResponse& project, const std::string& etag, const std::string& key) {
    if (key.empty()) return false;
    return cache_.store(key, CachedProjectResponse{project, etag, 0});
  }
  std::optional<CachedProjectResponse> cached(const std::string& key) { return cache_.lookup(key); }

  bool contains(const std::string& key) const { return cache_.contains(key); }
  std::size_t size() const { return cache_.size(); }
  std::uint64_t clock() const { return cache_.clock(); }
  void clear() { cache_.clear(); }

 private:
  UseClockCache<CachedProjectResponse, kCapacity> cache_;
};

}  // namespace tovel::editor
