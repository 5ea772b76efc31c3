#pragma once

// Operations as the stage store's callers send them, built in one call for
// tests of the store and of what reads the scenes it edits.

#include "pipeline/stage_store/authoring_records.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tovel::test {

// One component operation; in the authoring fixture's scene an empty entity
// path is "/World/HelloBox".
inline ComponentOperation component_op(ComponentOperation::Kind kind, std::string type, std::string property = {},
                                       std::vector<double> numbers = {}, std::string text = {}, bool flag = false,
                                       std::string entity = {}) {
    ComponentOperation operation;
    operation.kind = kind;
    operation.entity_path = std::move(entity);
    operation.component_type = std::move(type);
    operation.property_name = std::move(property);
    operation.number_values = std::move(numbers);
    operation.string_value = std::move(text);
    operation.bool_value = flag;
    return operation;
}

// One prim operation on `source` (kept, deleted, moved or copied) into
// `parent` as `name`; `primitive` is the kind an add makes.
inline PrimOperation prim_op(PrimOperation::Kind kind, std::string source, std::string parent, std::string name,
                             std::string primitive = {}) {
    PrimOperation operation;
    operation.kind = kind;
    operation.source_path = std::move(source);
    operation.parent_path = std::move(parent);
    operation.prim_name = std::move(name);
    operation.primitive_kind = std::move(primitive);
    return operation;
}

}  // namespace tovel::test
