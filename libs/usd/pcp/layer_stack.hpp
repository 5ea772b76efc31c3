#pragma once

// PcpLayerStack: a root layer (and session layer, stronger still) with all
// its sublayers, strongest first, each with the time offset that maps its
// times to the root layer's.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "libs/usd/ar/resolver_context.hpp"
#include "libs/usd/pcp/errors.hpp"
#include "libs/usd/sdf/layer.hpp"

namespace tovel::usd {

struct PcpLayerStackIdentifier {
    SdfLayerHandle rootLayer;
    SdfLayerHandle sessionLayer;
    // The resolver settings asset paths of the stack resolve under.
    ArResolverContext pathResolverContext;
    PcpLayerStackIdentifier() = default;
    PcpLayerStackIdentifier(SdfLayerHandle root, SdfLayerHandle session = {}, ArResolverContext context = {})
        : rootLayer(std::move(root)), sessionLayer(std::move(session)), pathResolverContext(std::move(context)) {}
    bool operator==(const PcpLayerStackIdentifier& o) const {
        return rootLayer == o.rootLayer && sessionLayer == o.sessionLayer && pathResolverContext == o.pathResolverContext;
    }
};

class PcpLayerStack {
public:
    // Reads every sublayer it can; missing ones, cycles and muted layers are
    // left out (the first two with an error).
    static std::shared_ptr<PcpLayerStack> Compute(const PcpLayerStackIdentifier& id);

    const PcpLayerStackIdentifier& GetIdentifier() const { return id_; }
    const std::vector<SdfLayerRefPtr>& GetLayers() const { return layers_; }
    // Maps times of layer i to times of the root layer.
    const SdfLayerOffset& GetLayerOffset(std::size_t i) const { return offsets_[i]; }
    // Null when `layer` is not in the stack.
    const SdfLayerOffset* GetLayerOffsetForLayer(const SdfLayerHandle& layer) const;
    bool HasLayer(const SdfLayerHandle& layer) const { return GetLayerOffsetForLayer(layer) != nullptr; }
    const PcpErrorVector& GetLocalErrors() const { return errors_; }
    // Namespace moves the stack's layers author (source -> target), the
    // strongest layer's opinion for each source.
    const SdfRelocates& GetRelocates() const { return relocates_; }
    // The target `path` moved to, or `path` itself; also for paths below a source.
    SdfPath MapRelocated(const SdfPath& path) const;
    // Positions in GetRelocates() of the moves whose source or target is a
    // child of `parent`, in order.
    const std::vector<std::size_t>& GetRelocatesUnder(const SdfPath& parent) const;
    // Positions in GetRelocates() of the moves to `target`, in order.
    const std::vector<std::size_t>& GetRelocatesTo(const SdfPath& target) const;
    // The root layer's time codes per second (what its arcs scale against).
    double GetTimeCodesPerSecond() const;

    // Most layers one stack may hold; deeper input is cut with an error.
    static constexpr std::size_t kMaxLayers = 4096;

private:
    PcpLayerStackIdentifier id_;
    std::vector<SdfLayerRefPtr> layers_;
    std::vector<SdfLayerOffset> offsets_;
    PcpErrorVector errors_;
    SdfRelocates relocates_;
    // Lookups into relocates_ by path, so composing costs no scan per prim.
    std::unordered_map<SdfPath, std::size_t, SdfPathHash> by_source_;
    std::unordered_map<SdfPath, std::vector<std::size_t>, SdfPathHash> by_parent_, by_target_;
};

using PcpLayerStackPtr = std::shared_ptr<PcpLayerStack>;
using PcpLayerStackRefPtr = PcpLayerStackPtr;

// timeCodesPerSecond, else framesPerSecond, else 24.
double PcpLayerTimeCodesPerSecond(const SdfLayer& layer);

}  // namespace tovel::usd
