/*
 * Both functions join a cleaned stem and an extension and let firstFreeFileName settle the number;
 * imports derive the extension from the source, scripts always use "lua".
 */
#include "apps/usd_editor/model/write/new_project_files.hpp"

namespace tovel::editor {

std::filesystem::path uniqueImportedAssetURL(const std::filesystem::path& folder,
                                             const std::filesystem::path& source) {
    return firstFreeFileName(folder, importedAssetStem(source), importedAssetExtension(source));
}

std::filesystem::path uniqueLuaScriptURL(const std::filesystem::path& folder, std::string_view base) {
    return firstFreeFileName(folder, luaScriptStem(base), "lua");
}

}  // namespace tovel::editor
