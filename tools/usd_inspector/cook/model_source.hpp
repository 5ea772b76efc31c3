#pragma once

// Small text rules about asset sources shared by the whole cooker.

#include <string>
#include <string_view>

namespace tovel {

// True exactly when the text begins with "tovel-store://": a built-in store
// item, never a file.
[[nodiscard]] inline bool is_store_uri(std::string_view text) { return text.starts_with("tovel-store://"); }

// The extension of the path's file name with its dot, lower-cased ("" when
// there is none).
[[nodiscard]] std::string lowercase_extension(std::string_view path);

// ".usd", ".usda", ".usdc" or ".usdz", in any case.
[[nodiscard]] bool is_openusd_model_source(std::string_view path);

}  // namespace tovel
