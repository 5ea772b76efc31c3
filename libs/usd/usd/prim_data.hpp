#pragma once

// Internal: one composed prim of a stage. Owned by the stage and rebuilt
// whenever a change reaches it (or the whole stage recomposes); handles find
// it again by path.

#include <memory>
#include <string_view>
#include <vector>

#include "libs/usd/pcp/prim_index.hpp"
#include "libs/usd/schema/prim_definition.hpp"
#include "libs/usd/sdf/types.hpp"

namespace tovel::usd {

// The names of the pseudo-root's children that hold prototypes, followed by
// each prototype's number.
inline constexpr std::string_view kPrototypeNamePrefix = "__Prototype_";

struct Usd_PrimData {
    SdfPath path;      // path on the stage (prototypes: /__Prototype_N/...)
    SdfPath compPath;  // path of the prim index that composes it
    Usd_PrimData* parent = nullptr;
    std::vector<Usd_PrimData*> children;
    // What composing the children's indexes reported, in their order (with
    // names left out for having no spec).
    PcpErrorVector childErrors;
    PcpPrimIndexPtr index;
    // Nodes of the index that give this prim opinions, strongest first. In
    // a prototype, local opinions below the instance are left out.
    std::vector<int> nodes;

    TfToken typeName;
    // What the type and applied API schemas define; owned by the stage.
    const UsdPrimDefinition* definition = nullptr;
    SdfSpecifier specifier = SdfSpecifier::Over;
    bool active = true;
    bool loaded = true;
    bool defined = false;   // this prim and all its ancestors have a defining specifier
    bool abstract = false;  // this prim or an ancestor is a class
    bool hasDefiningSpecifier = false;
    bool instance = false;
    bool prototype = false;
    bool inPrototype = false;
    bool model = false;
    bool group = false;
    bool hasPayloads = false;
    Usd_PrimData* prototypeData = nullptr;  // for instances
    int cullDepth = 0;  // namespace depth of the instance a prototype prim comes from
    // Composition paths under protoCompRoot appear on the stage under protoStageRoot.
    SdfPath protoCompRoot, protoStageRoot;

    std::uint32_t Flags() const;
    // A path of the composition namespace as a path of the stage.
    SdfPath MapToStage(const SdfPath& comp) const {
        if (protoCompRoot.IsEmpty() || comp.IsEmpty()) return comp;
        if (!comp.HasPrefix(protoCompRoot)) return comp;
        return comp.ReplacePrefix(protoCompRoot, protoStageRoot);
    }
};

}  // namespace tovel::usd
