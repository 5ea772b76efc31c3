#include "libs/usd/pcp/map_function.hpp"

#include <algorithm>

namespace tovel::usd {

PcpMapFunction PcpMapFunction::Create(PathMap pairs, SdfLayerOffset offset) {
    PcpMapFunction f;
    std::sort(pairs.begin(), pairs.end(), [](const PathPair& a, const PathPair& b) { return a.first < b.first; });
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    f.pairs_ = std::move(pairs);
    f.offset_ = offset;
    return f;
}

const PcpMapFunction& PcpMapFunction::Identity() {
    static const PcpMapFunction identity =
        Create({{SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath()}}, SdfLayerOffset());
    return identity;
}

bool PcpMapFunction::IsIdentity() const { return *this == Identity(); }

SdfPath PcpMapFunction::map(const PathMap& pairs, const SdfPath& path, bool inverse) {
    if (path.IsEmpty()) return path;
    // The target path inside a property path maps on its own.
    if (path.IsTargetPath()) {
        SdfPath owner = map(pairs, path.GetParentPath(), inverse);
        SdfPath target = map(pairs, path.GetTargetPath(), inverse);
        if (owner.IsEmpty() || target.IsEmpty()) return SdfPath();
        return owner.AppendTarget(target);
    }
    const PathPair* best = nullptr;
    std::size_t best_depth = 0;
    for (const auto& pair : pairs) {
        const SdfPath& from = inverse ? pair.second : pair.first;
        if (!path.HasPrefix(from)) continue;
        std::size_t depth = from.GetPathElementCount();
        if (!best || depth > best_depth) best = &pair, best_depth = depth;
    }
    if (!best) return SdfPath();
    const SdfPath& from = inverse ? best->second : best->first;
    const SdfPath& to = inverse ? best->first : best->second;
    // A more specific pair whose own target collides makes the mapping ambiguous;
    // the longest prefix wins, which is what nested arcs need.
    return path.ReplacePrefix(from, to);
}

SdfPath PcpMapFunction::MapSourceToTarget(const SdfPath& path) const { return map(pairs_, path, false); }
SdfPath PcpMapFunction::MapTargetToSource(const SdfPath& path) const { return map(pairs_, path, true); }

PcpMapFunction PcpMapFunction::Compose(const PcpMapFunction& inner) const {
    PathMap out;
    for (const auto& [source, target] : inner.pairs_) {
        SdfPath mapped = MapSourceToTarget(target);
        if (!mapped.IsEmpty()) out.emplace_back(source, mapped);
    }
    // Pairs of the outer function whose source the inner one reaches only
    // through a shorter prefix still apply (e.g. the root identity).
    for (const auto& [source, target] : pairs_) {
        SdfPath back = inner.MapTargetToSource(source);
        if (back.IsEmpty()) continue;
        bool covered = std::any_of(out.begin(), out.end(), [&](const PathPair& p) { return p.first == back; });
        if (!covered) out.emplace_back(back, target);
    }
    return Create(std::move(out), offset_ * inner.offset_);
}

}  // namespace tovel::usd
