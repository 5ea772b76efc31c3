#pragma once

// The stage store's prim index over prims a test hands it, each table one of
// its own, as the published document would give it.

#include <vector>

#include "apps/usd_editor/model/stores/stage_store.hpp"

namespace tovel::editor {

inline void indexPrimsOf(StageStore& store, const PrimList& prims) {
    TextMap<UsdPrimDetail> byPath;
    TextMap<UsdPrimDetail> byEntity;
    for (const UsdPrimDetail& prim : prims) {
        byPath.insert_or_assign(prim.path, prim);
        if (!prim.entityPath.empty()) byEntity.insert_or_assign(prim.entityPath, prim);
    }
    store.setIndex(std::move(byPath), std::move(byEntity));
}

}  // namespace tovel::editor
