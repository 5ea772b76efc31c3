#pragma once

// The Lua behaviour scripts written for the user: the plain template of a new
// script and the catalogue of example templates. The editor writes them into
// a local project and the project server into a hosted one, from this one
// table. The texts are fixed: a script created today and one created later
// from the same template are byte for byte the same, so a diff shows only the
// user's changes.

#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct ScriptExampleTemplate {
    // The example id, also the script's base file name.
    std::string id;
    std::string title;

    bool operator==(const ScriptExampleTemplate&) const = default;
};

// The 27 examples in the order the menus list them.
const std::vector<ScriptExampleTemplate>& scriptExampleTemplates();

// One property of a behaviour script. A number's default is written as
// given ("3.0": always with a decimal), a string's in double quotes.
struct ScriptPropertyLine {
    std::string name;
    bool isNumber = true;
    std::string defaultText;
};

// "return tovel.behavior(\"<module>\", {", the properties, the update
// function with the body lines, "end)"; every line ends with LF.
std::string controllerScript(std::string_view module, const std::vector<ScriptPropertyLine>& properties,
                             const std::vector<std::string>& body);

// The plain template: one number property speed (3.0) and a move by input.
std::string plainLuaScriptContents(std::string_view module);

// The whole text of the example; the plain template for an id outside the
// catalogue (callers that must refuse such an id ask `isScriptExampleID`).
std::string exampleLuaScriptContents(std::string_view exampleID, std::string_view module);

// "scripts." + the sanitised base name: the script's declaration and its
// asset registration use the same name.
std::string scriptModuleName(std::string_view baseName);

// True for an id of the catalogue.
[[nodiscard]] bool isScriptExampleID(std::string_view exampleID);

}  // namespace tovel
