/*
 * Builds the lines that the tool client prints for a publish result and for the three kinds of
 * stream event. Each builder gets a writer whose object is already open and tagged with its type,
 * adds its keys in a fixed order, closes the object and takes the text out. Values go in as the
 * transport delivered them; escaping is left to the writer. Readers and the golden tests depend on
 * the key names and their order, so changing either changes the output format.
 */
#include "tools/clients/tool_client_json.hpp"

#include "tools/clients/json_line_writer.hpp"

#include <string_view>

namespace tovel::client {
namespace {

using transport::PrimEditKind;

// These words are part of the output format and differ from some enumerator names: add_reference
// becomes "reference" and set_instanceable becomes "set-instanceable".
std::string_view prim_kind_text(PrimEditKind kind) {
    // Without a default label, compilers that warn about unhandled enumerators can point here when
    // a new kind is added. Until it gets a case, it would be printed as "add".
    switch (kind) {
    case PrimEditKind::add: return "add";
    case PrimEditKind::add_reference: return "reference";
    case PrimEditKind::add_payload: return "payload";
    case PrimEditKind::delete_: return "delete";
    case PrimEditKind::duplicate: return "duplicate";
    case PrimEditKind::reparent: return "reparent";
    case PrimEditKind::reset: return "reset";
    case PrimEditKind::set_instanceable: return "set-instanceable";
    }
    // The transport maps every wire kind it does not know to add.
    return "add";
}

// Returns the writer with its object still open, so each caller must finish with end_object()
// before take(). Writing the type here is what keeps it the first key of each line.
JsonLineWriter typed_line(std::string_view type) {
    JsonLineWriter json;
    json.begin_object();
    json.key("type").string(type);
    return json;
}

}  // namespace

std::string tool_ack_json_line(const transport::SubmitEditResult& result) {
    JsonLineWriter json = typed_line("ack");
    json.key("accepted").boolean(result.accepted);
    json.key("revision").unsigned_number(result.revision);
    json.key("message").string(result.message);
    return json.end_object().take();
}

std::string tool_selection_json_line(const transport::ToolSelection& selection) {
    JsonLineWriter json = typed_line("selection");
    json.key("entityPath").string(selection.entity_path);
    // Written as a bare number over the full 64-bit range. A reader that stores numbers as doubles
    // loses exactness above 2^53.
    json.key("entityId").unsigned_number(selection.entity_id);
    json.key("revision").unsigned_number(selection.revision);
    json.key("sourceClientId").string(selection.source_client_id);
    json.key("displayName").string(selection.display_name);
    json.key("color").string(selection.color);
    json.key("scene").string(selection.scene_uri);
    json.key("workspace").string(selection.workspace);
    json.key("activeLayer").string(selection.active_layer);
    json.key("entityPaths").strings(selection.entity_paths);
    return json.end_object().take();
}

std::string tool_stage_changed_json_line(const transport::ToolStageChanged& change) {
    JsonLineWriter json = typed_line("stageChanged");
    json.key("revision").unsigned_number(change.revision);
    json.key("sourceClientId").string(change.source_client_id);
    json.key("entityPaths").strings(change.entity_paths);
    // The array is opened and closed outside the loop, so a change without operations still gives
    // "primOperations":[].
    json.key("primOperations").begin_array();
    for (const transport::PrimEditOperation& operation : change.prim_operations) {
        json.begin_object();
        // "kind" is translated from the enum, whereas "primitiveKind" below is the transport's own
        // text passed through, so the two may hold the same word and mean different things.
        json.key("kind").string(prim_kind_text(operation.kind));
        json.key("parentPath").string(operation.parent_path);
        json.key("primName").string(operation.prim_name);
        json.key("primitiveKind").string(operation.primitive_kind);
        json.key("sourcePath").string(operation.source_path);
        json.end_object();
    }
    json.end_array();
    return json.end_object().take();
}

std::string tool_project_changed_json_line(const transport::ToolProjectChanged& change) {
    JsonLineWriter json = typed_line("projectChanged");
    json.key("revision").unsigned_number(change.revision);
    json.key("sourceClientId").string(change.source_client_id);
    json.key("domains").strings(change.domains);
    return json.end_object().take();
}

}  // namespace tovel::client
