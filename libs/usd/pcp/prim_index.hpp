#pragma once

// PcpPrimIndex: every site (layer stack + path) that contributes opinions to
// one composed prim, as a tree of arcs, and that tree flattened into
// strength order (local, inherits, variants, references, payloads, then
// specializes last).

#include <memory>
#include <string>
#include <vector>

#include "libs/usd/pcp/errors.hpp"
#include "libs/usd/pcp/layer_stack.hpp"
#include "libs/usd/pcp/map_function.hpp"

namespace tovel::usd {

// ORDER: strength of sibling arcs, strongest first.
enum class PcpArcType { Root, Inherit, Variant, Relocate, Reference, Payload, Specialize };

const char* PcpArcTypeName(PcpArcType type);

struct PcpNode {
    PcpArcType arcType = PcpArcType::Root;
    PcpLayerStackPtr layerStack;
    SdfPath path;  // the site path (may hold variant selections)
    int parent = -1;
    int siblingNumber = 0;  // position among arcs of the same type
    std::vector<int> children;
    PcpMapFunction mapToParent;
    PcpMapFunction mapToRoot;
    bool hasSpecs = false;
    bool expanded = false;     // direct arcs at this site added
    bool variantsDone = false; // variant sets at this site selected
    int arcDepth = 0;          // arcs between the root and this node
    // Namespace depth of the prim whose opinions introduced the arc above
    // this node (instancing keeps only arcs introduced at the instance).
    int introducedDepth = 0;
    // For an implied class arc (a class reached through an arc, applied again
    // where that arc is authored): the node of the class arc it copies; else -1.
    int impliedBy = -1;
};

class PcpPrimIndex {
public:
    bool IsValid() const { return !nodes_.empty(); }
    const SdfPath& GetPath() const { return path_; }
    const std::vector<PcpNode>& GetNodes() const { return nodes_; }
    // Node indices, strongest first.
    const std::vector<int>& GetNodeRange() const { return order_; }
    const PcpNode& GetRootNode() const { return nodes_[0]; }
    const PcpErrorVector& GetLocalErrors() const { return errors_; }
    bool HasAnyPayloads() const { return has_payloads_; }
    // The variant chosen for `set`, or "" (strongest selection opinion).
    std::string GetSelectionAppliedForVariantSet(const std::string& set) const;

    struct Builder;
    friend struct Builder;

    // Internal state the builder and the cache fill in.
    SdfPath path_;
    std::vector<PcpNode> nodes_;
    std::vector<int> order_;
    PcpErrorVector errors_;
    bool has_payloads_ = false;
    // Sites composing read besides the nodes' own: arc targets (found or
    // not), the specs an arc's existence check looked for, variants looked
    // for. A spec appearing there can change the index.
    std::vector<std::pair<PcpLayerStackPtr, SdfPath>> reads_;
};

using PcpPrimIndexPtr = std::shared_ptr<const PcpPrimIndex>;

}  // namespace tovel::usd
