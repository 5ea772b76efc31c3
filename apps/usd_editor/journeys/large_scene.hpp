#pragma once

// A Garden of real size: the sample's Main.usda with a crowd of nested
// prims added under World, written into a project copy before anything
// opens it. The crowd is World/Crowd/Block_<b>/Row_<r>/Cell_<c>/Item_<i>
// (ten rows a block, ten cells a row, nine items a cell, about a thousand
// prims a block); the first item of each row's first cell is a small cube,
// the rest are empty Xforms, so the scene stays cheap to draw while its
// hierarchy has the size asked for.

#include <filesystem>
#include <string>

namespace tovel::editor::journeys {

// The cube a journey selects, five levels under World: the first item of
// the first block, reached by opening each level's first prim.
inline constexpr const char* kDeepCube = "/World/Crowd/Block_0/Row_0/Cell_0/Item_0";

// Adds a crowd of blocks until the layer holds at least `prims` prims to the layer
// `mainLayer` (a copy of Garden's Scenes/Main.usda); the number of prims
// the layer holds in all then, Garden's own included.
int addCrowd(const std::filesystem::path& mainLayer, int prims);

class JourneySession;

// Starts `session` (see JourneySession::start) on its Garden copy with a
// crowd added until it holds at least `prims` prims; the number it holds.
int startAmongCrowd(JourneySession& session, int prims);

}  // namespace tovel::editor::journeys
