/*
 * Keeps a running count per key and thins repeats by it: with a limit of 3, occurrences 1, 2, 3,
 * 120 and 240 return true.
 */
#include "apps/usd_editor/viewport/viewport_diagnostics.hpp"

namespace tovel::editor {

bool ViewportDiagnostics::count(const std::string& key, std::int64_t limit) {
    // A new key starts at 0, so its first occurrence counts as 1.
    const std::int64_t occurrence = ++counts_[key];
    return occurrence <= limit || occurrence % 120 == 0;
}

std::int64_t ViewportDiagnostics::occurrences(const std::string& key) const {
    const auto found = counts_.find(key);
    return found == counts_.end() ? 0 : found->second;
}

}  // namespace tovel::editor
