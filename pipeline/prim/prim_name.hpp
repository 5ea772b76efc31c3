#pragma once

// The one rule that turns a file stem or a user's name into a USD prim name.
// Catalog records, cooked asset prims and created prims all name prims with
// it, so a source keeps the same prim name wherever it is named.

#include <string>
#include <string_view>

namespace tovel {

// "Asset" for an empty text; every byte other than an ASCII letter, digit or
// '_' becomes '_'; a leading digit gains one '_' in front.
[[nodiscard]] std::string sanitize_prim_name(std::string_view text);

}  // namespace tovel
