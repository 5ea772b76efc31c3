#pragma once

// PcpMapFunction: how paths and times of one node's namespace become those
// of another (an arc's target to its source, or any node to the root).
// Paths map by their longest matching source prefix; a path no pair covers
// does not map (empty result), which is how targets pointing outside a
// referenced prim are dropped.

#include <utility>
#include <vector>

#include "libs/usd/sdf/path.hpp"
#include "libs/usd/sdf/types.hpp"

namespace tovel::usd {

class PcpMapFunction {
public:
    using PathPair = std::pair<SdfPath, SdfPath>;  // source prefix, target prefix
    using PathMap = std::vector<PathPair>;

    PcpMapFunction() = default;
    static PcpMapFunction Create(PathMap pairs, SdfLayerOffset offset);
    static const PcpMapFunction& Identity();

    bool IsNull() const { return pairs_.empty(); }
    bool IsIdentity() const;
    const PathMap& GetSourceToTargetMap() const { return pairs_; }
    const SdfLayerOffset& GetTimeOffset() const { return offset_; }

    // Empty when `path` is outside every source prefix. Target paths inside
    // the path ("/A.rel[/B]") are mapped too.
    SdfPath MapSourceToTarget(const SdfPath& path) const;
    SdfPath MapTargetToSource(const SdfPath& path) const;
    // `this` after `inner`: a path of inner's source namespace to this one's target.
    PcpMapFunction Compose(const PcpMapFunction& inner) const;

    bool operator==(const PcpMapFunction& o) const { return pairs_ == o.pairs_ && offset_ == o.offset_; }

private:
    static SdfPath map(const PathMap& pairs, const SdfPath& path, bool inverse);
    PathMap pairs_;
    SdfLayerOffset offset_;
};

}  // namespace tovel::usd
