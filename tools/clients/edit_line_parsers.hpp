#pragma once

// The operation lines of the edit-client line protocol, read into the
// transport's operation records. Each parser takes the TAB fields of one whole
// line (field 0 is the command word, field 1 the base revision, which the
// caller has already read) and returns the record, or nothing with the reply
// text in `error`. A parser never sends anything and never throws for any
// input; a batch count is only a promise, so storage grows with the items
// actually present.

#include "client/transport/edit_operations.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel::client {

using StdioFields = std::vector<std::string>;

// component, revision, kind, entity path, component type, then per kind:
// enable a boolean; set a property and a value; reset a property; reorder a
// visible index; add and remove nothing.
[[nodiscard]] std::optional<transport::ComponentEditOperation> component_operation_from_stdio_fields(
    const StdioFields& fields, std::string& error);

// components, revision, count, then count items laid end to end, each as the
// single form from its kind word on. The line must end with the last item.
[[nodiscard]] std::optional<std::vector<transport::ComponentEditOperation>> component_operations_from_stdio_fields(
    const StdioFields& fields, std::string& error);

// usd-property, revision, set or reset, prim path, property [, value]; set
// takes exactly one value, reset none.
[[nodiscard]] std::optional<transport::UsdPropertyEditOperation> usd_property_operation_from_stdio_fields(
    const StdioFields& fields, std::string& error);

// prim, revision, kind, then per kind; any field from the fourth on that is
// "translation=x,y,z" sets the initial translation.
[[nodiscard]] std::optional<transport::PrimEditOperation> prim_operation_from_stdio_fields(const StdioFields& fields,
                                                                                            std::string& error);

// prims, revision, count, then count items, each its kind word and fields, an
// optional "asset=<name>" (add only) and an optional "translation=x,y,z".
[[nodiscard]] std::optional<std::vector<transport::PrimEditOperation>> prim_operations_from_stdio_fields(
    const StdioFields& fields, std::string& error);

}  // namespace tovel::client
