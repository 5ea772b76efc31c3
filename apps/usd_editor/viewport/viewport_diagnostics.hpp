#pragma once

// A repeated viewport diagnostic is logged for its first `limit` occurrences
// and then every 120th, counted per key for the life of the host view.

#include <cstdint>
#include <map>
#include <string>

namespace tovel::editor {

class ViewportDiagnostics {
public:
    // Counts one occurrence of `key`; true when its message is to be logged.
    bool count(const std::string& key, std::int64_t limit);
    std::int64_t occurrences(const std::string& key) const;

private:
    std::map<std::string, std::int64_t> counts_;
};

}  // namespace tovel::editor
