/*
 * Builds prim edit records as plain values: each function fills the fields its kind of edit needs,
 * leaves the others at the record's defaults and applies nothing to the stage, so the returned
 * record is the whole result.
 */
#include "apps/usd_editor/hierarchy/hierarchy_edits.hpp"

namespace tovel::editor {

PrimAtomicOperation hierarchyAddPrimOperation(const std::string& primitiveKind, const std::string& primName,
                                              const std::string& parentPath) {
    PrimAtomicOperation operation;
    operation.kind = PrimOperationKind::add;
    operation.parentPath = parentPath;
    operation.primName = primName;
    operation.primitiveKind = primitiveKind;
    return operation;
}

PrimAtomicOperation hierarchyResetOverrideOperation(const std::string& path) {
    PrimAtomicOperation operation;
    operation.kind = PrimOperationKind::reset;
    operation.parentPath = "/";
    operation.primName = "_";
    operation.primitiveKind = "reset";
    operation.sourcePath = path;
    return operation;
}

}  // namespace tovel::editor
