#pragma once

// The picker module's value records and its tree flattening. Nothing here
// draws, fetches or keeps state; the views and the flat entry points fill
// and show these records. The names are the module's own, shared with the
// editor's copy of it.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "client/vorn_destination_copy.hpp"

namespace tovel::picker {

enum class VornDestinationKind : std::int32_t { project = 0, workspace = 1 };

// None for raw values other than 0 and 1.
[[nodiscard]] std::optional<VornDestinationKind> vorn_destination_kind_from_raw(std::int32_t raw);

struct VornDestinationItem {
    std::string id;
    std::string name;
    std::string detail;
    std::string metadata;
    bool isCurrent = false;
    std::int64_t badgeCount = 0;
    std::optional<std::string> parentId;

    bool operator==(const VornDestinationItem&) const = default;
};

// Shared with the editor.
using ::tovel::VornDestinationCopy;

struct VornDestinationTreeRow {
    VornDestinationItem item;
    std::int64_t depth = 0;
    bool hasChildren = false;

    bool operator==(const VornDestinationTreeRow&) const = default;
};

// What a destination list shows instead of its rows: loading while a load
// runs with no items, else the error while one is set with no items.
enum class DestinationLoadState { loading, error, none };
[[nodiscard]] DestinationLoadState destination_load_state(bool is_loading, bool has_items, bool has_error);

// The rows to show for `items` with the ids in `collapsed` folded away.
[[nodiscard]] std::vector<VornDestinationTreeRow> vornDestinationTreeRows(
    const std::vector<VornDestinationItem>& items, const std::unordered_set<std::string>& collapsed);

}  // namespace tovel::picker
