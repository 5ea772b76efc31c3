#pragma once

// The search of the destination picker: which items a typed query keeps.

#include "apps/player/picker/destination_model.hpp"

#include <QString>

#include <vector>

namespace tovel::picker {

// The text with white space and line breaks removed from both ends.
[[nodiscard]] QString destination_search_query(const QString& text);

// The items whose name, detail or metadata contains `query` (as given by
// destination_search_query), in their order: letter case is ignored in the
// current locale, canonically equivalent sequences match, diacritics must
// match. The id is not searched and ancestors of a match are not added. An
// empty query keeps every item.
[[nodiscard]] std::vector<VornDestinationItem> filter_destination_items(const std::vector<VornDestinationItem>& items,
                                                                        const QString& query);

}  // namespace tovel::picker
