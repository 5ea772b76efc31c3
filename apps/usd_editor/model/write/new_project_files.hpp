#pragma once

// The editor's names for new files of a local project; the writing itself
// (never replacing a file, numbered names) is the shared one of libs/base.

#include <filesystem>
#include <string_view>

#include "libs/base/new_file_writes.hpp"

namespace tovel::editor {

using tovel::copyNewFile;
using tovel::firstFreeFileName;
using tovel::importedAssetExtension;
using tovel::importedAssetStem;
using tovel::luaScriptStem;
using tovel::NewFileError;
using tovel::numberedFileName;
using tovel::writeNewFile;
using tovel::writeNewNamedFile;

// Where a copy of `source` goes in `folder` (importedAssetStem and
// importedAssetExtension, the first free number).
std::filesystem::path uniqueImportedAssetURL(const std::filesystem::path& folder,
                                             const std::filesystem::path& source);

// A new script in `folder`: luaScriptStem + ".lua", then numbered.
std::filesystem::path uniqueLuaScriptURL(const std::filesystem::path& folder, std::string_view base);

}  // namespace tovel::editor
