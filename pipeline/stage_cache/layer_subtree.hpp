#pragma once

// The specs of one subtree of a layer, found the way the writer finds them,
// and the one way a spec's recorded fields are laid back onto a layer.

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/path.hpp"

#include <utility>
#include <vector>

namespace tovel {

// Every spec at or below `top`, through the children fields (properties,
// child prims, variant sets and their variants), each parent before its
// children. A spec no parent lists is never written to the file, so leaving
// it out changes nothing a reader of the file sees.
[[nodiscard]] std::vector<std::pair<usd::SdfPath, const usd::SdfSpecData*>> subtree_specs(
    const usd::SdfLayerData& data, const usd::SdfPath& top);

// The spec the spec at `path` is made under: a variant's set ("/A{set=}"
// for "/A{set=v}"), else its path's parent.
[[nodiscard]] usd::SdfPath owning_spec_path(const usd::SdfPath& path);

// Makes the fields of the spec at `path` (which must exist) those of
// `fields`, in its order: values that differ are set in place when the names
// are the same, else every field is laid down again.
void lay_spec_fields(const usd::SdfLayerHandle& layer, const usd::SdfPath& path, const usd::SdfSpecData& fields);

}  // namespace tovel
