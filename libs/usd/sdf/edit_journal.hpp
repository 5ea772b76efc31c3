#pragma once

// SdfEditJournal: the paths a layer's edits wrote, each with the edit
// count it moved the layer to, so a reader that built something from the
// layer at count N can tell what changed since and build again only that.
// The record is bounded: past its size the oldest half goes, and a reader
// from before what is kept is told to read the layer whole. Content
// replaced whole (new data, a reload, muting) is noted the same way.
//
// Edits of one layer come from one thread at a time, but readers of a
// shared layer may be another scene's: the record has its own lock.

#include "libs/usd/sdf/path.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace tovel::usd {

struct SdfEditedPath {
    SdfPath path;
    // Only the list of the path's children changed (a child made or
    // deleted there, which is noted at its own path too).
    bool children_only = false;

    friend bool operator==(const SdfEditedPath&, const SdfEditedPath&) = default;
};

class SdfEditJournal {
public:
    explicit SdfEditJournal(std::size_t capacity = 1 << 16) : capacity_(capacity < 2 ? 2 : capacity) {}

    void note(const SdfPath& path, bool children_only = false);
    void note_whole();

    [[nodiscard]] std::uint64_t count() const;
    // Appends what the edits after count `since` touched, oldest first (a
    // path may repeat); false when one of them replaced the content whole
    // or the record of them is gone, or `since` is a count not reached.
    bool edited_since(std::uint64_t since, std::vector<SdfEditedPath>* out) const;

private:
    struct Entry {
        std::uint64_t count;
        SdfEditedPath edit;
    };
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::uint64_t count_ = 0;
    // Every edit up to this count is unknown.
    std::uint64_t floor_ = 0;
    std::deque<Entry> entries_;
};

}  // namespace tovel::usd
