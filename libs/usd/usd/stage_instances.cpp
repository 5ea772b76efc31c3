// A prototype's instances, from the stage's own record of its instances:
// tools ask after every edit that reaches a prototype, and a walk of a large
// stage for a few instances would cost them every prim each time.

#include <algorithm>

#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {

namespace {

// Those on the stage before those inside prototypes, by path within each. A
// walk's order would need each instance's place among its siblings, which a
// wide parent makes a search of all its children.
void sort_instances(std::vector<const Usd_PrimData*>& instances) {
    std::sort(instances.begin(), instances.end(), [](const Usd_PrimData* a, const Usd_PrimData* b) {
        return a->inPrototype != b->inPrototype ? b->inPrototype : a->path < b->path;
    });
}

}  // namespace

std::vector<SdfPath> UsdStage::GetInstancesOfPrototype(const SdfPath& prototype) const {
    Refresh();
    std::lock_guard lock(mutex_);
    std::vector<const Usd_PrimData*> found;
    for (const Usd_PrimData* instance : instances_)
        if (instance->prototypeData && instance->prototypeData->path == prototype) found.push_back(instance);
    sort_instances(found);
    std::vector<SdfPath> out;
    out.reserve(found.size());
    for (const Usd_PrimData* instance : found) out.push_back(instance->path);
    return out;
}

std::map<SdfPath, std::vector<SdfPath>> UsdStage::GetInstancesByPrototype() const {
    Refresh();
    std::lock_guard lock(mutex_);
    std::map<SdfPath, std::vector<SdfPath>> out;
    std::vector<const Usd_PrimData*> all(instances_.begin(), instances_.end());
    sort_instances(all);
    for (const Usd_PrimData* instance : all)
        if (instance->prototypeData) out[instance->prototypeData->path].push_back(instance->path);
    return out;
}

}  // namespace tovel::usd
