#include "apps/usd_editor/model/document/prim_table.hpp"

namespace tovel::editor {

PrimTable PrimTable::byPath(const std::vector<UsdPrimDetail>& prims) {
    PrimTable table;
    table.positions_.reserve(prims.size());
    for (std::size_t i = 0; i < prims.size(); ++i) table.assign(prims[i].path, i);
    return table;
}

PrimTable PrimTable::byEntityPath(const std::vector<UsdPrimDetail>& prims) {
    PrimTable table;
    table.positions_.reserve(prims.size());
    for (std::size_t i = 0; i < prims.size(); ++i) {
        if (!prims[i].entityPath.empty()) table.assign(prims[i].entityPath, i);
    }
    return table;
}

}  // namespace tovel::editor
