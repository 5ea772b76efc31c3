/*
 * Works on the path's text alone, without touching the disk, to tell USD files by their extension.
 */
#include "tools/usd_inspector/cook/model_source.hpp"

#include <filesystem>

namespace tovel {

std::string lowercase_extension(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        // Only ASCII letters change, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

bool is_openusd_model_source(std::string_view path) {
    const std::string extension = lowercase_extension(path);
    return extension == ".usd" || extension == ".usda" || extension == ".usdc" || extension == ".usdz";
}

}  // namespace tovel
