/*
 * Turns each command line into at most one transport call and one JSON reply. The bare words
 * "quit" and "ping" are handled first; other lines are cut into fields, the revision is read, and
 * the first field picks the branch that checks the rest before submitting. Component, USD
 * property, history and scene commands use the live connection, while prim and asset commands hand
 * the address to free transport functions. Address, author, workspace and scope are set at
 * construction and reused for later lines.
 */
#include "tools/clients/edit_line_session.hpp"

#include "tools/clients/edit_line_fields.hpp"
#include "tools/clients/edit_line_parsers.hpp"
#include "tools/clients/edit_result_json.hpp"

#include <cstdint>
#include <optional>

namespace tovel::client {
namespace {

using transport::SubmitEditResult;

constexpr std::int64_t kPingWaitMilliseconds = 3000;

// Local refusals pass through the same JSON writer as transport results, so the reader handles one
// reply format. The revision is the one from the line, or 0 when none could be read.
std::string refused(std::uint64_t revision, std::string message) {
    SubmitEditResult result;
    result.revision = revision;
    result.message = std::move(message);
    return edit_result_to_json_line(result);
}

}  // namespace

// The live session is built from the member address_, since the parameter has been moved from by
// then. This relies on address_ being declared before live_session_ in the class.
EditLineSession::EditLineSession(std::string address, std::string author, std::string workspace,
                                 transport::AuthoringScope scope)
    : address_(std::move(address)),
      author_(std::move(author)),
      workspace_(std::move(workspace)),
      scope_(std::move(scope)),
      live_session_(address_) {}

std::string EditLineSession::submit_line(std::string_view line) {
    if (line.empty()) {
        return {};
    }
    // Only the exact word matches: "quit" with a trailing carriage return goes on to the field
    // split and is refused as malformed.
    if (line == "quit") {
        quit_ = true;
        return {};
    }
    if (line == "ping") {
        SubmitEditResult result;
        result.accepted = live_session_.wait_until_ready(kPingWaitMilliseconds);
        result.message = result.accepted ? "ready" : "live edit connection is not ready";
        return edit_result_to_json_line(result);
    }

    const StdioFields fields = split_tab_fields(line);
    // Guards the read of fields[1] below; a lone "component" stops here.
    if (fields.size() < 2) {
        return refused(0, "malformed stdio command");
    }
    // Read before the command word is looked at, so every command with fields needs a revision,
    // even "open-scene", which uses it only in refusals. Reading stops at the first non-digit, so
    // "12abc" counts as 12.
    const std::optional<std::uint64_t> parsed_revision = parse_unsigned_decimal_field(fields[1]);
    if (!parsed_revision) {
        return refused(0, "malformed revision");
    }
    const std::uint64_t revision = *parsed_revision;
    const std::string& command = fields[0];
    std::string error;

    if (command == "component") {
        const auto operation = component_operation_from_stdio_fields(fields, error);
        if (!operation) return refused(revision, std::move(error));
        return edit_result_to_json_line(live_session_.submit(revision, *operation, author_, workspace_, scope_));
    }
    if (command == "components") {
        const auto operations = component_operations_from_stdio_fields(fields, error);
        // One bad item refuses the whole batch, and none of its operations are submitted.
        if (!operations) return refused(revision, std::move(error));
        return edit_result_to_json_line(live_session_.submit(revision, *operations, author_, workspace_, scope_));
    }
    if (command == "usd-property") {
        const auto operation = usd_property_operation_from_stdio_fields(fields, error);
        if (!operation) return refused(revision, std::move(error));
        return edit_result_to_json_line(live_session_.submit(revision, *operation, author_, workspace_, scope_));
    }
    if (command == "prim") {
        const auto operation = prim_operation_from_stdio_fields(fields, error);
        if (!operation) return refused(revision, std::move(error));
        return edit_result_to_json_line(
            transport::submit_prim_operation(address_, revision, *operation, author_, workspace_, scope_));
    }
    if (command == "prims") {
        const auto operations = prim_operations_from_stdio_fields(fields, error);
        if (!operations) return refused(revision, std::move(error));
        return edit_result_to_json_line(
            transport::submit_prim_operations(address_, revision, *operations, author_, workspace_, scope_));
    }
    if (command == "asset") {
        // Four fields are enough for remove; replace makes its own stricter check. A replace line
        // with only a name passes here and is refused there.
        if (fields.size() < 4) {
            return refused(revision,
                           "usage: asset<TAB>revision<TAB>replace|remove<TAB>name[<TAB>kind<TAB>source_uri"
                           "[<TAB>store_uri]]");
        }
        transport::AssetEditOperation operation;
        // Stays in place for remove, whose kind field is not read; replace overwrites it with the
        // fifth field.
        operation.asset_kind = "mesh";
        operation.name = fields[3];
        if (fields[2] == "replace") {
            if (fields.size() < 6) {
                return refused(revision,
                               "usage: asset<TAB>revision<TAB>replace<TAB>name<TAB>kind<TAB>source_uri"
                               "[<TAB>store_uri]");
            }
            operation.kind = transport::AssetEditKind::replace;
            operation.asset_kind = fields[4];
            operation.source_uri = fields[5];
            if (fields.size() >= 7) operation.store_uri = fields[6];
        } else if (fields[2] == "remove") {
            operation.kind = transport::AssetEditKind::remove;
        } else {
            return refused(revision, "unknown asset operation: " + fields[2]);
        }
        return edit_result_to_json_line(
            transport::submit_asset_operation(address_, revision, operation, author_, workspace_, scope_));
    }
    if (command == "history") {
        if (fields.size() != 3 || (fields[2] != "undo" && fields[2] != "redo")) {
            return refused(revision, "usage: history<TAB>revision<TAB>undo|redo");
        }
        // The check above leaves only "undo" and "redo", so a false flag here means undo.
        return edit_result_to_json_line(
            live_session_.submit_history(revision, fields[2] == "redo", author_, workspace_, scope_));
    }
    if (command == "open-scene") {
        if (fields.size() != 3) {
            return refused(revision, "usage: open-scene<TAB>revision<TAB>scene_uri");
        }
        // The author name stands in as client id when the scope has none.
        const std::string& client_id = scope_.source_client_id.empty() ? author_ : scope_.source_client_id;
        return edit_result_to_json_line(
            live_session_.open_scene(fields[2], client_id, workspace_, false, false, scope_.authorization));
    }
    return refused(revision, "unknown stdio command: " + command);
}

}  // namespace tovel::client
