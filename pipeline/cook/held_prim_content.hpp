#pragma once

// The content key of what a mesh cook reads of one prim of a stage held in
// memory: every opinion of the prim's subtree at every site that composes
// it, the material bindings above it, and the wiring of the materials and
// shaders those bindings and any relationship or connection below it lead
// to (their types, their connections and targets, and the UV transforms
// the cook bakes into the mesh), taken to a fixed point. Two stages that
// give the same key give the same cook. A material's other values reach
// the runtimes as the material's own asset, never through the mesh.
//
// A recipe named by it moves only when what the cook reads moves: an edit
// elsewhere in the same layer names the same cook, where naming the layer's
// whole text cooked the mesh again after every edit of the scene. The prim's
// own place (its transform operations) is left out: the cook lays every
// mesh relative to the prim, so moving it changes nothing cooked.
//
// A mesh inside a skeleton root is read with that root's whole subtree (the
// skinning searches it for skeletons, animations and bindings), and a
// binding to a collection with what decides the collection's members.
//
// No key when the cook may read beyond what the key covers: skinning that
// leads out of the skeleton root's subtree (a skeleton or animation named
// from outside it, a skeleton binding above it, animations chosen from the
// whole stage, or frames a value clip gives), an instance or payload inside what it reads, or a reach
// past a few thousand prims, where reading it costs as much as the cook.

#include "libs/usd/sdf/path.hpp"
#include "libs/usd/usd/stage.hpp"

#include <optional>
#include <string>

namespace tovel {

// The key ("sha256:" and 64 hexadecimal digits), or none as above. The
// caller holds what keeps the stage from changing while it is read.
[[nodiscard]] std::optional<std::string> held_prim_content_key(const usd::UsdStage& stage,
                                                               const usd::SdfPath& path);

// The same key, kept from the last time it was taken for this stage and
// path while the stage has composed nothing again and no layer the key read
// changed since: a cook asks for its recipe several times over.
[[nodiscard]] std::optional<std::string> held_prim_content_key_kept(const usd::UsdStageRefPtr& stage,
                                                                    const usd::SdfPath& path);

}  // namespace tovel
