/*
 * Drops repeated strings through an open-addressed hash table of string views, probed linearly and
 * kept at most half full.
 */
#include "apps/usd_editor/model/selection/first_occurrences.hpp"

#include <functional>

namespace tovel::editor {
namespace {

std::size_t capacityFor(std::size_t expected) {
    // Stays a power of two so that a hash can be masked into a slot: 20 expected paths go 16, 32,
    // 64.
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    return capacity;
}

}  // namespace

FirstOccurrenceFilter::FirstOccurrenceFilter(std::size_t expected) : slots_(capacityFor(expected)) {}

bool FirstOccurrenceFilter::insert(std::string_view path) {
    // An empty string's view still points somewhere; only a default view is free.
    if (path.data() == nullptr) path = std::string_view("", 0);
    // Growing before the probe leaves free slots, without which the loop below would never end for
    // a new path.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(path) & mask;; slot = (slot + 1) & mask) {
        std::string_view& entry = slots_[slot];
        if (entry.data() == nullptr) {
            entry = path;
            ++size_;
            return true;
        }
        if (entry == path) return false;
    }
}

void FirstOccurrenceFilter::grow() {
    std::vector<std::string_view> old(slots_.size() * 2);
    old.swap(slots_);
    // Reinserting counts the entries again, and each needs a new slot because the mask changed.
    size_ = 0;
    for (std::string_view entry : old) {
        if (entry.data() != nullptr) insert(entry);
    }
}

std::vector<std::string> firstOccurrences(const std::vector<std::string>& paths) {
    std::vector<std::string> unique;
    unique.reserve(paths.size());
    FirstOccurrenceFilter seen(paths.size());
    for (const std::string& path : paths) {
        if (!path.empty() && seen.insert(path)) unique.push_back(path);
    }
    return unique;
}

}  // namespace tovel::editor
