#include "libs/usd/pcp/layer_stack.hpp"

#include <algorithm>

namespace tovel::usd {

double PcpLayerTimeCodesPerSecond(const SdfLayer& layer) {
    if (layer.HasTimeCodesPerSecond()) return layer.GetTimeCodesPerSecond();
    if (layer.HasFramesPerSecond()) return layer.GetFramesPerSecond();
    return 24.0;
}

double PcpLayerStack::GetTimeCodesPerSecond() const {
    return id_.rootLayer ? PcpLayerTimeCodesPerSecond(*id_.rootLayer) : 24.0;
}

const SdfLayerOffset* PcpLayerStack::GetLayerOffsetForLayer(const SdfLayerHandle& layer) const {
    for (std::size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i] == layer) return &offsets_[i];
    return nullptr;
}

SdfPath PcpLayerStack::MapRelocated(const SdfPath& path) const {
    if (path.IsEmpty() || relocates_.empty()) return path;
    // The first move (in stack order) whose source is `path` or one of its prefixes.
    const std::pair<SdfPath, SdfPath>* first = nullptr;
    std::size_t first_at = relocates_.size();
    for (SdfPath p = path; !p.IsEmpty() && !p.IsAbsoluteRootPath(); p = p.GetParentPath())
        if (auto it = by_source_.find(p); it != by_source_.end() && it->second < first_at) {
            first_at = it->second;
            first = &relocates_[it->second];
        }
    return first ? path.ReplacePrefix(first->first, first->second) : path;
}

const std::vector<std::size_t>& PcpLayerStack::GetRelocatesUnder(const SdfPath& parent) const {
    static const std::vector<std::size_t> none;
    auto it = by_parent_.find(parent);
    return it == by_parent_.end() ? none : it->second;
}

const std::vector<std::size_t>& PcpLayerStack::GetRelocatesTo(const SdfPath& target) const {
    static const std::vector<std::size_t> none;
    auto it = by_target_.find(target);
    return it == by_target_.end() ? none : it->second;
}

std::shared_ptr<PcpLayerStack> PcpLayerStack::Compute(const PcpLayerStackIdentifier& id) {
    auto stack = std::make_shared<PcpLayerStack>();
    stack->id_ = id;
    if (id.sessionLayer && !id.sessionLayer->IsMuted()) {
        stack->layers_.push_back(id.sessionLayer);
        stack->offsets_.push_back({});
    }
    if (!id.rootLayer) return stack;

    // Depth-first, strongest first, with an explicit stack: a chain of
    // sublayers of any length cannot exhaust the call stack.
    struct Entry {
        SdfLayerRefPtr layer;
        SdfLayerOffset offset;
        std::shared_ptr<const std::vector<const SdfLayer*>> chain;  // the layers above it
    };
    std::vector<Entry> todo{{id.rootLayer, {}, std::make_shared<const std::vector<const SdfLayer*>>()}};
    bool capped = false;
    while (!todo.empty()) {
        Entry entry = std::move(todo.back());
        todo.pop_back();
        if (stack->layers_.size() >= kMaxLayers) {
            if (!capped)
                stack->errors_.push_back(PcpMakeError(PcpErrorType::IndexCapacityExceeded,
                                                      entry.layer->GetIdentifier(), "",
                                                      "too many sublayers in one layer stack"));
            capped = true;
            continue;
        }
        stack->layers_.push_back(entry.layer);
        stack->offsets_.push_back(entry.offset);
        auto chain = std::make_shared<std::vector<const SdfLayer*>>(*entry.chain);
        chain->push_back(entry.layer.get());
        auto paths = entry.layer->GetSubLayerPaths();
        auto offsets = entry.layer->GetSubLayerOffsets();
        double parent_tcps = PcpLayerTimeCodesPerSecond(*entry.layer);
        std::vector<Entry> children;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SdfLayerRefPtr sub = SdfLayer::FindOrOpenRelativeToLayer(entry.layer, paths[i]);
            if (!sub) {
                stack->errors_.push_back(PcpMakeError(PcpErrorType::InvalidSublayerPath, entry.layer->GetIdentifier(),
                                                      "", "cannot open sublayer @" + paths[i] + "@"));
                continue;
            }
            if (std::find(chain->begin(), chain->end(), sub.get()) != chain->end()) {
                stack->errors_.push_back(PcpMakeError(PcpErrorType::SublayerCycle, entry.layer->GetIdentifier(), "",
                                                      "sublayer @" + paths[i] + "@ includes itself"));
                continue;
            }
            if (sub->IsMuted()) continue;
            SdfLayerOffset authored = i < offsets.size() ? offsets[i] : SdfLayerOffset();
            // A sublayer with another time code rate is stretched to its parent's.
            double sub_tcps = PcpLayerTimeCodesPerSecond(*sub);
            if (sub_tcps > 0 && sub_tcps != parent_tcps) authored.scale *= parent_tcps / sub_tcps;
            children.push_back({sub, entry.offset * authored, chain});
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) todo.push_back(std::move(*it));
    }
    for (const auto& layer : stack->layers_)
        for (const auto& [source, target] : layer->GetRelocates()) {
            if (source.IsEmpty() || target.IsEmpty() || !source.IsAbsolutePath() || !target.IsAbsolutePath() ||
                target.HasPrefix(source) || source.HasPrefix(target))
                continue;
            // The strongest layer's move of a source wins.
            if (!stack->by_source_.emplace(source, stack->relocates_.size()).second) continue;
            stack->relocates_.emplace_back(source, target);
        }
    for (std::size_t i = 0; i < stack->relocates_.size(); ++i) {
        const auto& [source, target] = stack->relocates_[i];
        auto& under_source = stack->by_parent_[source.GetParentPath()];
        under_source.push_back(i);
        auto& under_target = stack->by_parent_[target.GetParentPath()];
        if (&under_target != &under_source) under_target.push_back(i);
        stack->by_target_[target].push_back(i);
    }
    return stack;
}

}  // namespace tovel::usd
