#include "libs/usd/sdf/edit_journal.hpp"

#include <algorithm>

namespace tovel::usd {

void SdfEditJournal::note(const SdfPath& path, bool children_only) {
    std::lock_guard lock(mutex_);
    ++count_;
    if (entries_.size() >= capacity_) {
        // Dropping half at once keeps a long session's edits at a constant
        // cost each.
        const std::size_t drop = entries_.size() / 2;
        floor_ = entries_[drop - 1].count;
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    entries_.push_back(Entry{count_, SdfEditedPath{path, children_only}});
}

void SdfEditJournal::note_whole() {
    std::lock_guard lock(mutex_);
    ++count_;
    entries_.clear();
    floor_ = count_;
}

std::uint64_t SdfEditJournal::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool SdfEditJournal::edited_since(std::uint64_t since, std::vector<SdfEditedPath>* out) const {
    std::lock_guard lock(mutex_);
    if (since > count_ || since < floor_) return false;
    auto it = std::upper_bound(entries_.begin(), entries_.end(), since,
                               [](std::uint64_t count, const Entry& entry) { return count < entry.count; });
    if (out != nullptr) {
        for (; it != entries_.end(); ++it) out->push_back(it->edit);
    }
    return true;
}

}  // namespace tovel::usd
