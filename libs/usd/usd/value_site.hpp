#pragma once

// Internal: the strongest source of an attribute's value for the default
// time or for times with samples: a spec's default or time samples, or the
// samples value clips give. Within one node of the prim index, the node's
// layers come before the clips authored on the node's prim (or an ancestor
// of it), and both before weaker nodes.

#include <memory>

#include "libs/usd/usd/resolve.hpp"

namespace tovel::usd {

struct Usd_ValueSite {
    SdfLayerRefPtr layer;  // the layer the value came from (anchors asset paths)
    SdfPath path;
    SdfLayerOffset offset;  // the site's time -> stage time
    const SdfTimeSampleMap* samples = nullptr;
    const VtValue* value = nullptr;  // the default
    // Samples gathered from value clips, in the clip-authoring layer's time.
    std::shared_ptr<const SdfTimeSampleMap> clipSamples;
    bool fromClips() const { return clipSamples != nullptr; }
};

bool Usd_FindValueSite(const Usd_PrimData& data, const TfToken& name, bool defaultTime, Usd_ValueSite* out);

}  // namespace tovel::usd
