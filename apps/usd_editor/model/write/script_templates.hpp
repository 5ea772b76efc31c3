#pragma once

// The editor's side of the script templates: the table itself is shared with
// the project server (libs/base), so both write the same bytes; what a Store
// item stands for is the editor's own.

#include <string>

#include "apps/usd_editor/records/store_records.hpp"
#include "libs/base/script_templates.hpp"

namespace tovel::editor {

using tovel::controllerScript;
using tovel::exampleLuaScriptContents;
using tovel::isScriptExampleID;
using tovel::plainLuaScriptContents;
using tovel::scriptExampleTemplates;
using tovel::ScriptExampleTemplate;
using tovel::scriptModuleName;
using tovel::ScriptPropertyLine;

// The example a Store item stands for: its source after "example:", else
// the last piece of its uri, else its sanitised name.
std::string storeScriptExampleID(const StoreCatalogItem& item);

}  // namespace tovel::editor
