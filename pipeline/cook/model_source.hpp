#pragma once

// Small text rules about asset sources shared by the whole cooker.

#include "pipeline/prim/prim_name.hpp"
#include "pipeline/prim/store_uri.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace tovel {

// The extension of the path's file name with its dot, lower-cased ("" when
// there is none).
[[nodiscard]] std::string lowercase_extension(std::string_view path);

// ".usd", ".usda", ".usdc" or ".usdz", in any case.
[[nodiscard]] bool is_openusd_model_source(std::string_view path);

// The bytes of a source: a regular file read whole (at most 2 GiB), else an
// asset the USD resolver opens (an inner file of a ".usdz" package). None for
// an empty text, an empty asset or anything unreadable.
[[nodiscard]] std::optional<std::vector<std::byte>> read_resolved_asset(const std::string& text);

// Whether a cook may read the source text under `scope` (the scene's project
// scope, or a mesh file's own folder): a file, or the package holding a
// package member, that lies inside it once links are resolved. Store URIs
// name no file and pass; an empty text or an empty scope does not.
[[nodiscard]] bool cook_source_in_scope(const std::string& text, const std::filesystem::path& scope);

// read_resolved_asset of a source inside the scope; none outside it.
[[nodiscard]] std::optional<std::vector<std::byte>> read_scoped_resolved_asset(const std::string& text,
                                                                               const std::filesystem::path& scope);

// The "tovel-store://" URI named by the text of a store mesh pointer file:
// from its first occurrence up to white space, a quote, a comma or '}'.
[[nodiscard]] std::optional<std::string> store_uri_in_pointer_text(std::string_view text);

}  // namespace tovel
