/*
 * Turns the TAB-separated fields of an edit line into edit operations: one component edit, a
 * counted batch of them, or one USD property edit. Both component forms hand each item to
 * read_component_item, which fills the operation by its kind word and reports how many fields it
 * used; the batch form moves its cursor by that number. A failed parse returns nothing and leaves
 * the reason in `error`. The revision field is not read here.
 */
#include "tools/clients/edit_line_fields.hpp"
#include "tools/clients/edit_line_parsers.hpp"

#include <span>
#include <string_view>

namespace tovel::client {
namespace {

using transport::ComponentEditKind;
using transport::ComponentEditOperation;

// The usage texts of one item differ between the single and the batch form
// only in what comes before the kind word.
constexpr std::string_view kSingleUsagePrefix = "usage: component<TAB>revision<TAB>";
// Put before the usage tail of a kind: a batch item "enable" without its value gives "usage:
// components ... enable<TAB>entity_path<TAB>component_type<TAB>true|false".
constexpr std::string_view kBatchUsagePrefix = "usage: components ... ";

ComponentEditOperation initial_component_operation() {
    ComponentEditOperation operation;
    operation.kind = ComponentEditKind::set_property;
    operation.entity_path = "/World/HelloBox";
    return operation;
}

// Reads one item whose fields start at its kind word: kind, entity path,
// component type, then the kind's further fields. The caller has made sure the
// first three are there. Returns how many fields the item used.
std::optional<std::size_t> read_component_item(std::span<const std::string> item, std::string_view usage_prefix,
                                               ComponentEditOperation& operation, std::string& error) {
    const std::string& kind = item[0];
    operation.entity_path = item[1];
    operation.component_type = item[2];
    // Returning the empty optional from here lets each kind below set the error and leave in one
    // statement.
    const auto too_few = [&](std::string_view usage_tail) -> std::optional<std::size_t> {
        error = std::string(usage_prefix);
        error += usage_tail;
        return std::nullopt;
    };
    if (kind == "add") {
        operation.kind = ComponentEditKind::add;
        return 3;
    }
    if (kind == "remove") {
        operation.kind = ComponentEditKind::remove;
        return 3;
    }
    if (kind == "enable") {
        if (item.size() < 4) return too_few("enable<TAB>entity_path<TAB>component_type<TAB>true|false");
        operation.kind = ComponentEditKind::set_enabled;
        operation.bool_value = parse_bool_field(item[3]);
        return 4;
    }
    if (kind == "set") {
        if (item.size() < 5) return too_few("set<TAB>entity_path<TAB>component_type<TAB>property<TAB>value");
        operation.kind = ComponentEditKind::set_property;
        operation.property_name = item[3];
        append_operation_values(operation, item[4]);
        return 5;
    }
    if (kind == "reset") {
        if (item.size() < 4) return too_few("reset<TAB>entity_path<TAB>component_type<TAB>property");
        operation.kind = ComponentEditKind::reset_property;
        operation.property_name = item[3];
        return 4;
    }
    if (kind == "reorder") {
        if (item.size() < 4) return too_few("reorder<TAB>entity_path<TAB>component_type<TAB>visible_index");
        operation.kind = ComponentEditKind::reorder;
        append_operation_values(operation, item[3]);
        return 4;
    }
    error = "unknown component operation: " + kind;
    return std::nullopt;
}

}  // namespace

std::optional<ComponentEditOperation> component_operation_from_stdio_fields(const StdioFields& fields,
                                                                            std::string& error) {
    if (fields.size() < 5 || fields[0] != "component") {
        error = "usage: component<TAB>revision<TAB>kind<TAB>entity_path<TAB>component_type[...]";
        return std::nullopt;
    }
    ComponentEditOperation operation = initial_component_operation();
    // Drops the command word and the revision. The size check above leaves at least three fields,
    // which read_component_item needs because it indexes item[0] to item[2] unchecked.
    if (!read_component_item(std::span(fields).subspan(2), kSingleUsagePrefix, operation, error)) {
        return std::nullopt;
    }
    return operation;
}

std::optional<std::vector<ComponentEditOperation>> component_operations_from_stdio_fields(const StdioFields& fields,
                                                                                          std::string& error) {
    if (fields.size() < 3 || fields[0] != "components") {
        error = "usage: components<TAB>revision<TAB>count<TAB>kind<TAB>entity_path<TAB>component_type[...]";
        return std::nullopt;
    }
    const std::optional<std::uint64_t> count = parse_unsigned_decimal_field(fields[2]);
    if (!count) {
        error = "malformed component batch count";
        return std::nullopt;
    }
    std::vector<ComponentEditOperation> operations;
    // The first item starts after the command word, the revision and the count. With a count of 2,
    // an add item moves the cursor from 3 to 6 and a set item from 6 to 11, so the line must have
    // 11 fields.
    std::size_t cursor = 3;
    for (std::uint64_t index = 0; index < *count; ++index) {
        // The subtraction cannot wrap: an item reports only fields whose presence was checked, so
        // the cursor never passes the end. This check also ends the loop early when the count is
        // far larger than the line.
        if (fields.size() - cursor < 3) {
            error = "component batch ended early";
            return std::nullopt;
        }
        // A new operation for each item, so values appended for one do not carry over into the
        // next.
        ComponentEditOperation operation = initial_component_operation();
        const std::optional<std::size_t> used =
            read_component_item(std::span(fields).subspan(cursor), kBatchUsagePrefix, operation, error);
        if (!used) {
            return std::nullopt;
        }
        cursor += *used;
        operations.push_back(std::move(operation));
    }
    // Catches a count that is too small for the line. A count of 0 with nothing after it passes
    // and gives an empty batch.
    if (cursor != fields.size()) {
        error = "component batch has trailing fields";
        return std::nullopt;
    }
    return operations;
}

std::optional<transport::UsdPropertyEditOperation> usd_property_operation_from_stdio_fields(const StdioFields& fields,
                                                                                           std::string& error) {
    if (fields.size() < 5) {
        error = "usage: usd-property<TAB>revision<TAB>set|reset<TAB>prim_path<TAB>property[<TAB>value]";
        return std::nullopt;
    }
    transport::UsdPropertyEditOperation operation;
    // The reset branch relies on this starting value; the set branch replaces it.
    operation.kind = transport::UsdPropertyEditKind::reset;
    operation.prim_path = fields[3];
    operation.property_name = fields[4];
    const std::string& kind = fields[2];
    if (kind == "set") {
        // The field count must match exactly: set takes six fields with its value, reset takes
        // five, so a value given to reset is refused.
        if (fields.size() != 6) {
            error = "usage: usd-property<TAB>revision<TAB>set<TAB>prim_path<TAB>property<TAB>value";
            return std::nullopt;
        }
        operation.kind = transport::UsdPropertyEditKind::set;
        append_operation_values(operation, fields[5]);
        return operation;
    }
    if (kind == "reset") {
        if (fields.size() != 5) {
            error = "usage: usd-property<TAB>revision<TAB>reset<TAB>prim_path<TAB>property";
            return std::nullopt;
        }
        return operation;
    }
    error = "unknown USD property operation: " + kind;
    return std::nullopt;
}

}  // namespace tovel::client
