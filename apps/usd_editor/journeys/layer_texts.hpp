#pragma once

// Reading what the editor and server wrote: whole files, and the values a
// journey looks for in a layer's text: what each prim of a layer states, and
// which layer's opinion wins where several state one.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovel::editor::journeys {

// The file's bytes; empty when it cannot be read.
std::string readWhole(const std::filesystem::path& file);

// The file written again with its text as `edit` leaves it.
void rewriteWhole(const std::filesystem::path& file, const std::function<void(std::string&)>& edit);
// Of a scene's root layer text, the prims put at the end of its last root
// prim (the world, in the samples).
void addToLastRootPrim(std::string& text, const std::string& prims);

// Whether `text` holds `what` anywhere.
bool holds(const std::string& text, const std::string& what);

// Where layer text defines a prim named `name` (of any type): the offset of
// its "def"; npos when nowhere.
std::size_t definedAt(const std::string& layers, const std::string& name);
// Whether layer text defines a prim named `name`.
bool defines(const std::string& layers, const std::string& name);

// The asset paths a layer's text names (between @ signs), in its order.
std::vector<std::string> assetPathsIn(const std::string& text);

// The first `xformOp:translate` after the first mention of `name` in
// `layers` (a prim's own opinion when `name` is its quoted prim name).
std::optional<std::array<double, 3>> placedTranslation(const std::string& layers, const std::string& name);
// Whether that translation's `axis` (0 for X) is `value`.
bool placedAxisIs(const std::string& layers, const std::string& name, std::size_t axis, double value);

// The lines each prim of a layer holds itself (its children's lines go to
// them), by the prim's path.
using PrimLines = std::map<std::string, std::vector<std::string>>;
PrimLines primLines(const std::string& layer);

// The value text of `attribute` as the prim at `path` states it in one layer
// (`name.connect` names its connections).
std::optional<std::string> opinion(const PrimLines& layer, const std::string& path, const std::string& attribute);

// One of the project's layers: its file name and text.
struct Layer {
    std::string name;
    std::string text;
};

// The project's layers, strongest first: the root layer, Main.usda, then
// the sublayers it lists, in its order; read from the text the session's
// kAllLayers gives.
std::vector<Layer> layersByStrength(const std::string& allLayers);

// The opinion of `attribute` on `path` that wins, and the layer stating it.
struct Winning {
    std::string value;
    std::string layer;
};
std::optional<Winning> winning(const std::vector<Layer>& layers, const std::string& path,
                               const std::string& attribute);

// Whether the winning opinion is the number `expected`.
bool isNumber(const std::optional<Winning>& value, double expected);

// The winning opinion as a failure message tells it: "<value> (in <layer>)".
std::string described(const std::optional<Winning>& value);

// The shader the surface of the material at `material` comes from, as the
// layers compose it: the one its surface output connects to, else its
// Surface child.
std::string surfaceShader(const std::vector<Layer>& layers, const std::string& material);

}  // namespace tovel::editor::journeys
