#include "apps/usd_editor/model/stores/stage_prim_index.hpp"

#include <stdexcept>
#include <utility>

namespace tovel::editor {

StagePrimIndex::const_iterator::reference StagePrimIndex::const_iterator::operator*() const {
    if (!changed_->empty()) {
        if (const auto found = changed_->find(at_->first); found != changed_->end()) return *found;
    }
    return *at_;
}

StagePrimIndex::StagePrimIndex() : shared_(std::make_shared<const Table>()) {}

StagePrimIndex::StagePrimIndex(std::shared_ptr<const Table> shared)
    : shared_(shared ? std::move(shared) : std::make_shared<const Table>()) {}

const UsdPrimDetail* StagePrimIndex::find(const std::string& path) const {
    if (!changed_.empty()) {
        if (const auto found = changed_.find(path); found != changed_.end()) return &found->second;
    }
    const auto found = shared_->find(path);
    return found != shared_->end() ? &found->second : nullptr;
}

const UsdPrimDetail& StagePrimIndex::at(const std::string& path) const {
    if (const UsdPrimDetail* prim = find(path)) return *prim;
    throw std::out_of_range("no prim at " + path);
}

StagePrimIndex::Table StagePrimIndex::toTable() const {
    Table table = *shared_;
    for (const auto& [path, prim] : changed_) table.insert_or_assign(path, prim);
    return table;
}

bool StagePrimIndex::patch(const std::string& path, const std::function<bool(UsdPrimDetail&)>& change) {
    if (const auto found = changed_.find(path); found != changed_.end()) return change(found->second);
    const auto found = shared_->find(path);
    if (found == shared_->end()) return false;
    UsdPrimDetail prim = found->second;
    if (!change(prim)) return false;
    changed_.insert_or_assign(path, std::move(prim));
    return true;
}

}  // namespace tovel::editor
