// POST /api/asset-descriptor: asset classes and their settings. "create"
// writes a new class layer; "setAbstract", "setBase", "clearBase",
// "setSource", "setProperty", "resetProperty", "setImportSetting" and
// "resetImportSetting" edit one. A class's "descriptor" is its
// project-relative path; bases and sources are project files, written into
// the class as paths relative to its layer.

#include "libs/base/new_file_writes.hpp"
#include "server/asset_class_files.hpp"
#include "server/asset_operation_reply.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tovel::server {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = AssetClassEdit::Kind;

// Both import operations turn into the same edit kinds as setProperty and resetProperty, so this
// name prefix is the one thing read_request holds them to.
constexpr std::string_view kImportPrefix = "tovel:import:";

// What one request asks, read and checked before anything is touched.
struct DescriptorRequest {
    std::string operation;
    ConfinedProjectPath descriptor;
    // Stays empty when create names no base and for operations that take none; setBase fills it in
    // every case, which is why apply dereferences it there without a check.
    std::optional<ConfinedProjectPath> base;
    std::optional<ConfinedProjectPath> source;
    // Left at its defaults for create, which apply finishes before it looks at the edit.
    AssetClassEdit edit;
    // create
    std::string display_name;
    std::string asset_type;
    bool abstract = false;
};

// A type of its own, so that the handler can answer 400 for a request that reads wrongly and keep
// that apart from failures while the class is written.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns a refused path into a BadRequest that begins with the field's name, so a client that sent
// both a base and a source can tell which one failed. The target says what has to be at the path:
// regular_file for things that are read or edited, anything for a class still to be made.
ConfinedProjectPath confined(const ServedProject& project, const json& body, const char* key, ConfinedTarget target) {
    std::string failure;
    auto path = confine_project_path(project.root, project.real_root, json_text_field(body, key), target, failure);
    if (!path) throw BadRequest(std::string(key) + ": " + failure);
    return *path;
}

// Strict on purpose of the check: the string "true", the number 1 and a missing key are all
// refused. A caller for whom the flag is optional has to test contains first, as create does.
bool boolean_of(const json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_boolean()) throw BadRequest(std::string(key) + " is not true or false");
    return found->get<bool>();
}

// The slash belongs to the prefix and case counts: "Assets/Doors/Oak.usda" passes, while
// "AssetsOld/Oak.usda" and "Assets/Oak.USDA" do not. It expects the project-relative form that
// confined returns, not the raw text of the request.
bool is_class_layer_path(std::string_view relative) {
    const bool folder = relative.starts_with("Assets/") || relative.starts_with("Scripts/");
    return folder && (relative.ends_with(".usda") || relative.ends_with(".usd"));
}

// Create takes its own branch and returns early with the fields of a new class; every other
// operation fills in request.edit. It runs before the file change is begun, so throwing BadRequest
// from here costs no revision and touches no class.
DescriptorRequest read_request(const ServedProject& project, const json& body) {
    DescriptorRequest request;
    request.operation = json_text_field(body, "operation");
    const std::string& operation = request.operation;
    if (operation == "create") {
        // The file is not expected to exist yet, so nothing is demanded of the target here; apply
        // refuses a name that is taken.
        request.descriptor = confined(project, body, "descriptor", ConfinedTarget::anything);
        // The catalog looks for classes only there.
        if (!is_class_layer_path(request.descriptor.relative)) {
            throw BadRequest("a class is a .usda or .usd layer under Assets or Scripts");
        }
        request.asset_type = json_text_field(body, "assetType");
        if (!asset_class_root_type(request.asset_type)) throw BadRequest("unknown asset type: " + request.asset_type);
        request.display_name = json_text_field(body, "displayName");
        // The name is written as one quoted line of the class layer.
        if (std::any_of(request.display_name.begin(), request.display_name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
            throw BadRequest("the display name holds a control character");
        }
        if (body.contains("abstract")) request.abstract = boolean_of(body, "abstract");
        // An empty base or source counts as not given, so the new class is simply written without
        // one.
        if (!json_text_field(body, "base").empty()) {
            request.base = confined(project, body, "base", ConfinedTarget::regular_file);
        }
        if (!json_text_field(body, "source").empty()) {
            request.source = confined(project, body, "source", ConfinedTarget::regular_file);
        }
        return request;
    }
    // From here on the class has to exist already as a regular file, since it is going to be
    // edited.
    request.descriptor = confined(project, body, "descriptor", ConfinedTarget::regular_file);
    AssetClassEdit& edit = request.edit;
    // Kept in a flag because the branches below fold the import operations into set_property and
    // reset_property, after which edit.kind no longer tells them apart.
    const bool import_setting = operation == "setImportSetting" || operation == "resetImportSetting";
    if (operation == "setAbstract") {
        edit.kind = Kind::set_abstract;
        edit.abstract = boolean_of(body, "abstract");
    } else if (operation == "setBase") {
        edit.kind = Kind::set_base;
        request.base = confined(project, body, "base", ConfinedTarget::regular_file);
        // A reference in the layer is resolved from the layer's own place, so the project-relative
        // base path cannot be stored as it came.
        edit.asset_path = layer_relative_asset_path(request.descriptor.relative, request.base->relative);
    } else if (operation == "clearBase") {
        edit.kind = Kind::clear_base;
    } else if (operation == "setSource") {
        edit.kind = Kind::set_source;
        request.source = confined(project, body, "source", ConfinedTarget::regular_file);
        edit.asset_path = layer_relative_asset_path(request.descriptor.relative, request.source->relative);
    } else if (operation == "setProperty" || operation == "setImportSetting") {
        edit.kind = Kind::set_property;
        edit.property = json_text_field(body, "property");
        edit.value_type = json_text_field(body, "valueType");
        // The value travels as text whatever its type: a number is sent as "0.5", not 0.5, with
        // valueType beside it. The contains test has to come first, because operator[] on a const
        // json object is undefined for a missing key. An empty string passes.
        if (!body.contains("value") || !body["value"].is_string()) throw BadRequest("a set needs a value");
        edit.value = body["value"].get<std::string>();
    } else if (operation == "resetProperty" || operation == "resetImportSetting") {
        edit.kind = Kind::reset_property;
        edit.property = json_text_field(body, "property");
    } else {
        throw BadRequest("unknown operation: " + operation);
    }
    // What makes the file a class (its type, flag and source) is changed by
    // the operations that keep it one, never as a loose setting.
    if ((edit.kind == Kind::set_property || edit.kind == Kind::reset_property) &&
        (edit.property == "tovel:assetType" || edit.property == "tovel:abstract" ||
         edit.property == "tovel:source")) {
        throw BadRequest(edit.property + " is not a setting");
    }
    // "tovel:import:scale" would pass and a bare "scale" would not. Because only import_setting
    // leads here, plain setProperty and resetProperty are not held to the prefix.
    if (import_setting && !edit.property.starts_with(kImportPrefix)) {
        throw BadRequest("an import setting's name begins with tovel:import:");
    }
    return request;
}

// Writes the class; returns the refusal text, or none when it was written.
std::optional<std::string> apply(const ServedProject& project, const DescriptorRequest& request) {
    if (request.operation == "create") {
        std::error_code error;
        // symlink_status does not follow links, so a dangling link at the name also counts as
        // taken. With the error_code overload a failed lookup does not throw but reads as not
        // existing, which leaves the decision to the write below.
        if (fs::exists(fs::symlink_status(request.descriptor.absolute, error))) {
            return "An asset already exists at " + request.descriptor.relative;
        }
        NewAssetClass asset_class;
        asset_class.file_name = request.descriptor.absolute.filename().string();
        asset_class.display_name = request.display_name;
        asset_class.asset_type = request.asset_type;
        asset_class.abstract = request.abstract;
        if (request.base) {
            asset_class.base_asset_path = layer_relative_asset_path(request.descriptor.relative, request.base->relative);
        }
        if (request.source) {
            asset_class.source_asset_path =
                layer_relative_asset_path(request.descriptor.relative, request.source->relative);
        }
        // Taken by a rename that never replaces: a file made at the name
        // since the check above (by anyone) is kept.
        const fs::path& target = request.descriptor.absolute;
        // The writer takes name and extension apart, and extension() includes the dot. For
        // "Oak.v2.usda" the stem is "Oak.v2" and the extension becomes "usda".
        std::string extension = target.extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        // Held in a local so that the folder's descriptor stays open until the write below is done
        // with it.
        const OpenProjectFolder folder = open_project_folder(
            project.root, project.real_root, fs::path(request.descriptor.relative).parent_path().generic_string(), true);
        if (!writeNewFileNamedExactlyAt(folder.fd.get(), target.stem().string(), extension,
                                        new_asset_class_layer(asset_class))) {
            return "An asset already exists at " + request.descriptor.relative;
        }
        return std::nullopt;
    }
    if (request.edit.kind == Kind::set_base) {
        // Whether a base is acceptable depends on the other classes as well, so the catalog is
        // listed afresh for this operation, and a refusal returns before the file is touched.
        const AssetDescriptorCatalog catalog = list_asset_descriptor_catalog(project.root);
        if (auto refusal = base_refusal(catalog, request.descriptor.relative, request.base->relative)) return refusal;
    }
    // The folder object is a temporary that lives until this whole call ends, so its descriptor is
    // open during the write. The new text is an argument and is therefore complete before
    // replacing starts: if edited_class_text throws, the class keeps its old contents.
    replaceFileContentsAt(open_folder_of(project.real_root, request.descriptor).fd.get(),
                          request.descriptor.absolute.filename().string(),
                          edited_class_text(request.descriptor, request.edit));
    return std::nullopt;
}

// The order matters: scope, body and revision field are settled first, then the request is read,
// and only then is a file change begun, applied and raised to a new revision. Each early return
// relies on the step before it having written the response.
void asset_descriptor(const httplib::Request& http_request, httplib::Response& response, ServerState& state) {
    const auto scope = asset_operation_scope(http_request, response, state);
    if (!scope) return;
    // Points into scope, which therefore has to live to the end of the function.
    const ServedProject* project = &scope->files;
    const ProjectMention named = mention(*project);
    const auto parsed = json_object_body(http_request, response, named);
    if (!parsed) return;
    if (!revision_field_reads(*parsed, response, *project)) return;
    DescriptorRequest request;
    try {
        request = read_request(*project, *parsed);
    } catch (const BadRequest& error) {
        reply_failure(response, 400, "bad_request", error.what(), &named);
        return;
    }
    // From here refusals report change.current(), the revision that still holds because nothing
    // was raised.
    auto change = begin_file_change(*scope, state);
    if (file_change_refused(change, response)) return;
    try {
        if (auto refusal = apply(*project, request)) {
            refuse_asset_operation(response, change.current(), std::move(*refusal));
            return;
        }
    } catch (const AssetClassValueError& error) {
        // Handlers are tried in order, so this one stands ahead of the general one: a value the
        // class cannot take is the client's error and answers 400, while other failures become a
        // refused operation.
        reply_failure(response, 400, "bad_request", error.what(), &named);
        return;
    } catch (const std::exception& error) {
        refuse_asset_operation(response, change.current(), "Asset class change failed: " + std::string(error.what()));
        return;
    }
    AssetOperationReply reply;
    reply.accepted = true;
    // Reached only when apply returned no refusal and threw nothing, so a failed change never
    // raises the revision.
    reply.revision = change.raise();
    describe_stored_file(reply, request.descriptor.relative);
    reply.descriptor_path = request.descriptor.relative;
    if (request.operation == "create") {
        // Without a display name the reply uses the file's stem: "Assets/Doors/Oak.usda" is
        // reported as "Oak".
        reply.asset_name = request.display_name.empty() ? request.descriptor.absolute.stem().string()
                                                        : request.display_name;
    }
    reply_asset_operation(response, reply);
}

}  // namespace

// The handler keeps a reference to state, so state has to outlive the HTTP server.
void register_asset_descriptor_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/asset-descriptor", [&state](const httplib::Request& request, httplib::Response& response) {
        asset_descriptor(request, response, state);
    });
}

}  // namespace tovel::server
