#pragma once

// The name a prim moved under a parent lands on: the one asked for, or that
// name with the first number from 2 that no active child holds, names
// compared without case. The server names the same place in a move's
// history step before the store moves the prim.

#include "libs/usd/usd/stage.hpp"

#include <set>
#include <string>

namespace tovel {

// `ignore` is the moved prim itself, which may already be a child there.
// `also_taken` holds names, lower-cased by ascii_lowercase
// (pipeline/prim/ascii_case.hpp), that earlier operations of the
// same batch give children of `parent` before this one runs.
[[nodiscard]] std::string unique_active_child_name(const usd::UsdPrim& parent, const std::string& name,
                                                   const usd::SdfPath& ignore,
                                                   const std::set<std::string>& also_taken = {});

}  // namespace tovel
