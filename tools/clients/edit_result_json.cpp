/*
 * Writes the fields of one submit result in a fixed order through a JsonLineWriter and moves the
 * finished text out.
 */
#include "tools/clients/edit_result_json.hpp"

#include "tools/clients/json_line_writer.hpp"

namespace tovel::client {

std::string edit_result_to_json_line(const transport::SubmitEditResult& result) {
    JsonLineWriter json;
    json.begin_object();
    json.key("accepted").boolean(result.accepted);
    json.key("revision").unsigned_number(result.revision);
    json.key("message").string(result.message);
    if (!result.created_prims.empty()) {
        json.key("createdPrims").begin_array();
        for (const transport::CreatedPrimIdentity& prim : result.created_prims) {
            // The writer puts the comma before the second and later objects, so the loop needs no
            // first-element check.
            json.begin_object();
            json.key("path").string(prim.entity_path);
            json.key("entityId").unsigned_number(prim.entity_id);
            json.end_object();
        }
        json.end_array();
    }
    json.end_object();
    return json.take();
}

}  // namespace tovel::client
