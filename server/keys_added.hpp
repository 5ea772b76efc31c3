#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace tovel::server {

// The keys of `after` that `before` does not hold, in `after`'s order. A
// prim's children mostly keep their places from one listing to the next:
// past the part both lists share, the rest of `before` is looked up by hash,
// so a wide parent costs one walk of its list however few it gained.
template <class Key, class Hash, class After, class KeyOf>
std::vector<Key> keys_added(const std::vector<Key>& before, const After& after, KeyOf key_of) {
    std::size_t same = 0;
    while (same < before.size() && same < after.size() && before[same] == key_of(after[same])) ++same;
    const std::unordered_set<Key, Hash> rest(before.begin() + static_cast<std::ptrdiff_t>(same), before.end());
    std::vector<Key> added;
    for (std::size_t at = same; at < after.size(); ++at) {
        if (!rest.contains(key_of(after[at]))) added.push_back(key_of(after[at]));
    }
    return added;
}

}  // namespace tovel::server
