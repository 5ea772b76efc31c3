#pragma once

// Which animation clips of a skinned mesh's library a scene selects: the
// "tovel:animationClips" entries of the prim and all its ancestors, united.

#include "libs/usd/usd/stage.hpp"

#include <set>
#include <string>

namespace tovel {

struct AnimationLibrarySelection {
    std::set<std::string> names;  // lower-case clip names
    bool all_clips = false;       // an entry "*" selects every clip
};

// Entries are a string array, else a token array, else one string split at
// commas (pieces trimmed of white space); each lower-cased, empty ones
// ignored.
[[nodiscard]] AnimationLibrarySelection inherited_animation_library_selection(const usd::UsdPrim& prim);

// "animation-library:" + ("*" or "selected") + ":" + each selected name in
// ascending order: part of a mesh asset's cook recipe.
[[nodiscard]] std::string animation_library_recipe_key(const usd::UsdPrim& prim);

}  // namespace tovel
