// POST /api/project-asset (a file uploaded as the raw body, stored under a
// free name in the folder of its kind), /api/project-asset/replace (new
// bytes for an existing file), .../duplicate, .../delete and
// /api/project-assets/batch. Every path a request names is confined before
// anything is written; a batch checks all of its paths before it changes
// anything. An upload with "parentPath" also puts a model or WAV into the
// request's scene (asset_placement.hpp).

#include "libs/base/asset_file_kind.hpp"
#include "libs/base/new_file_writes.hpp"
#include "pipeline/stage_store/prim_writes.hpp"
#include "server/asset_class_files.hpp"
#include "server/asset_placement.hpp"
#include "server/asset_operation_reply.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_routes.hpp"
#include "server/project_asset_files.hpp"
#include "server/http_request_scope.hpp"
#include "server/server_state.hpp"
#include "server/upload_body.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

namespace tovel::server {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kUnsupportedUpload =
    "Drop a supported USD, model, image, font, audio, script, or animation file into the project";

// The folder an uploaded file of this kind goes to; empty: not taken.
std::string_view upload_folder(AssetFileKind kind) {
    switch (kind) {
    case AssetFileKind::usd_layer:
        return "Scenes";
    case AssetFileKind::usd_package:
    case AssetFileKind::mesh:
        return "Assets/Models";
    case AssetFileKind::audio:
        return "Assets/Audio";
    case AssetFileKind::font:
        return "Assets/Fonts";
    case AssetFileKind::image:
        return "Assets/Images";
    case AssetFileKind::script:
        return "Scripts";
    case AssetFileKind::animation:
        return "Assets/Animations";
    default:
        return {};
    }
}

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A file name from the query: one name, never a path.
bool file_name_reads(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool decimal_reads(const std::string& text) {
    return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The request's "revision" query item: absent or decimal. False with the 400
// written otherwise.
bool revision_item_reads(const httplib::Request& request, httplib::Response& response, const ProjectMention& named) {
    if (!request.has_param("revision") || decimal_reads(request.get_param_value("revision"))) return true;
    reply_failure(response, 400, "bad_request", "the revision is not a decimal number", &named);
    return false;
}

std::string relative_to(const fs::path& path, const ServedProject& project) {
    return path.lexically_relative(project.root).generic_string();
}

AssetOperationReply accepted_reply(std::uint64_t revision, std::string_view relative, std::string message) {
    AssetOperationReply reply;
    reply.accepted = true;
    reply.revision = revision;
    describe_stored_file(reply, relative);
    reply.message = std::move(message);
    return reply;
}

bool is_model(const fs::path& file) {
    std::string extension = lower_case(file.extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    return asset_file_kind(extension) == AssetFileKind::mesh;
}

// A model's bytes written by an operation are cooked on the server's own
// thread (the listing says `cooked` once done); none for other files.
void queue_cook(ServerState& state, const fs::path& file) {
    if (is_model(file)) state.model_cooks.queue(file, file.stem().string());
}

// Whether the reply says the model is still waiting for its cook; absent for
// other files.
void say_pending(const ServerState& state, const fs::path& file, AssetOperationReply& reply) {
    if (is_model(file)) reply.pending = state.model_cooks.cooked(file) != true;
}

// The class an upload names ("assetDescriptor", "baseDescriptor"), confined;
// none when not named. False with the 400 written when it does not confine.
bool named_class(const httplib::Request& request, const char* key, const ServedProject& project,
                 httplib::Response& response, std::optional<ConfinedProjectPath>& out) {
    const std::string text = request.get_param_value(key);
    if (text.empty()) return true;
    std::string failure;
    out = confine_project_path(project.root, project.real_root, text, ConfinedTarget::regular_file, failure);
    if (out) return true;
    const ProjectMention named = mention(project);
    reply_failure(response, 400, "bad_request", std::string(key) + ": " + failure, &named);
    return false;
}

// The upload becomes the source of an existing class: it takes the class's
// name and folder (replacing a file of that name), and the class names it.
void upload_class_source(const httplib::Request& request, httplib::Response& response, ServerState& state,
                         const ServedProject& project, const ConfinedProjectPath& target_class,
                         const std::string& extension, ProjectFileChanges::Change& change) {
    const std::string name = target_class.absolute.stem().string() + "." + extension;
    const fs::path stored = target_class.absolute.parent_path() / name;
    const std::string relative = relative_to(stored, project);
    if (stored == target_class.absolute) {
        // A layer uploaded for a class of the same extension would take the
        // class's own name: the upload would be lost under the class text,
        // and the class would name itself as its source.
        refuse_asset_operation(response, change.current(),
                               "Upload failed: " + name + " is the asset class itself, not a source for it");
        return;
    }
    // Rock.usd's layer source would be Rock.usda, which may be a class of its own.
    if (find_class_at(list_asset_descriptor_catalog(project.root), relative) != nullptr) {
        refuse_asset_operation(response, change.current(),
                               "Upload failed: " + name + " is another asset class, not a source");
        return;
    }
    bool stored_written = false;
    try {
        // The class's new text is made first: a file that is no class
        // refuses before anything is written.
        const std::string class_text = edited_class_text(target_class, {.kind = AssetClassEdit::Kind::set_source,
                                                                         .asset_path = name});
        // The source takes the class's folder: both are written in the one
        // folder opened.
        const OpenProjectFolder folder = open_folder_of(project.real_root, target_class);
        UploadBody(request).replace_at(folder.fd.get(), name);
        stored_written = true;
        queue_cook(state, stored);
        replaceFileContentsAt(folder.fd.get(), target_class.absolute.filename().string(), class_text);
    } catch (const std::exception& error) {
        // A source already replaced stays so: the files changed, and the
        // revision says it.
        refuse_asset_operation(response, stored_written ? change.raise() : change.current(),
                               "Upload failed: " + std::string(error.what()));
        return;
    }
    AssetOperationReply reply = accepted_reply(change.raise(), relative, "Uploaded " + name);
    reply.descriptor_path = target_class.relative;
    say_pending(state, stored, reply);
    reply_asset_operation(response, reply);
}

// A new class beside the stored file (or under Assets/Variants, where the
// catalog does not look beside it), of the base's type, the stored file as
// its source. Returns its project-relative path.
std::string create_variant_class(const ServedProject& project, const std::string& stored_relative,
                                 const AssetDescriptorRecord& base, const std::string& base_relative) {
    const fs::path stored(stored_relative);
    const bool catalogued = stored_relative.starts_with("Assets/") || stored_relative.starts_with("Scripts/");
    const fs::path folder = catalogued ? stored.parent_path() : fs::path("Assets/Variants");
    const std::string probe = (folder / "x.usda").generic_string();
    const std::string source = (stored.parent_path() / stored.filename()).lexically_relative(folder).generic_string();
    const OpenProjectFolder opened = open_project_folder(project.root, project.real_root, folder.generic_string(), true);
    const fs::path written = opened.absolute / writeNewNamedFileAt(opened.fd.get(), stored.stem().string(), "usda",
                                               [&](const std::string& stem) {
                                                   NewAssetClass variant;
                                                   variant.file_name = stem + ".usda";
                                                   variant.display_name = stem;
                                                   variant.asset_type = base.asset_type;
                                                   variant.base_asset_path =
                                                       layer_relative_asset_path(probe, base_relative);
                                                   variant.source_asset_path = source;
                                                   return new_asset_class_layer(variant);
                                               });
    return relative_to(written, project);
}

void upload_asset(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto scope = asset_operation_scope(request, response, state);
    if (!scope) return;
    const ServedProject* project = &scope->files;
    const ProjectMention named = mention(*project);
    if (!revision_item_reads(request, response, named)) return;
    const std::string filename = request.get_param_value("filename");
    if (!file_name_reads(filename)) {
        reply_failure(response, 400, "bad_request", "the filename is missing or not a single file name", &named);
        return;
    }
    std::optional<ConfinedProjectPath> target_class;
    std::optional<ConfinedProjectPath> base_class;
    if (!named_class(request, "assetDescriptor", *project, response, target_class) ||
        !named_class(request, "baseDescriptor", *project, response, base_class)) {
        return;
    }
    const std::string parent = request.get_param_value("parentPath");
    if (!parent.empty() && !parse_prim_path(parent)) {
        reply_failure(response, 400, "bad_request", "the parentPath is not a prim path", &named);
        return;
    }
    const fs::path name_path(filename);
    std::string extension = lower_case(name_path.extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    auto change = begin_file_change(*scope, state);
    if (file_change_refused(change, response)) return;
    const std::string_view folder = upload_folder(asset_file_kind(extension));
    if (folder.empty()) {
        refuse_asset_operation(response, change.current(), std::string(kUnsupportedUpload));
        return;
    }
    if (extension.empty()) extension = "asset";
    if (target_class) {
        upload_class_source(request, response, state, *project, *target_class, extension, change);
        return;
    }
    std::optional<AssetDescriptorRecord> base;
    if (base_class) {
        const AssetDescriptorCatalog catalog = list_asset_descriptor_catalog(project->root);
        const AssetDescriptorRecord* found = find_class_at(catalog, base_class->relative);
        if (found == nullptr) {
            refuse_asset_operation(response, change.current(), "Not an asset class: " + base_class->relative);
            return;
        }
        base = *found;
    }
    fs::path written;
    try {
        const OpenProjectFolder opened = open_project_folder(project->root, project->real_root, folder, true);
        written = opened.absolute / UploadBody(request).install_new_at(
                                        opened.fd.get(), uploadBaseName(name_path.stem().string()), extension);
    } catch (const std::exception& error) {
        refuse_asset_operation(response, change.current(), "Upload failed: " + std::string(error.what()));
        return;
    }
    const std::string relative = relative_to(written, *project);
    const AssetFileKind kind = asset_file_kind(extension);
    // A model is cooked for the runtime on the server's own thread; the
    // listing says when (`cooked`).
    queue_cook(state, written);
    std::optional<std::string> placed;
    std::string not_placed;
    if (!parent.empty() && (kind == AssetFileKind::mesh || extension == "wav")) {
        bool scene_changed = false;
        placed = place_uploaded_asset(state, *scope, change.session(), written,
                                      kind == AssetFileKind::mesh ? PlacedKind::mesh : PlacedKind::audio_source, parent,
                                      scene_changed, not_placed);
        if (scene_changed) change.scene_changed();
    }
    AssetOperationReply reply = accepted_reply(change.raise(), relative, "Uploaded " + written.filename().string());
    // Stored but not placed (the prim under it refused): the file stands,
    // and the reply names no prim.
    if (placed) reply.prim_path = *placed;
    if (!not_placed.empty()) reply.message += "; not placed: " + not_placed;
    say_pending(state, written, reply);
    if (base) {
        try {
            reply.descriptor_path = create_variant_class(*project, relative, *base, base_class->relative);
            reply.asset_name = fs::path(*reply.descriptor_path).stem().string();
        } catch (const std::exception& error) {
            // The file is stored (and counted in the revision); only its class is missing.
            reply.accepted = false;
            reply.message = "Variant class failed: " + std::string(error.what());
        }
    }
    reply_asset_operation(response, reply);
}

void replace_asset(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto scope = asset_operation_scope(request, response, state);
    if (!scope) return;
    const ServedProject* project = &scope->files;
    const ProjectMention named = mention(*project);
    if (!revision_item_reads(request, response, named)) return;
    if (request.has_param("filename") && !file_name_reads(request.get_param_value("filename"))) {
        reply_failure(response, 400, "bad_request", "the filename is not a single file name", &named);
        return;
    }
    // The target is checked under the tree's lock, as the other operations
    // check theirs: a delete running meanwhile cannot remove it in between.
    auto change = begin_file_change(*scope, state);
    if (file_change_refused(change, response)) return;
    std::string failure;
    const auto target = confine_project_path(project->root, project->real_root, request.get_param_value("path"),
                                             ConfinedTarget::regular_file, failure);
    if (!target) {
        reply_failure(response, 400, "bad_request", failure, &named);
        return;
    }
    try {
        UploadBody(request).replace_at(open_folder_of(project->real_root, *target).fd.get(),
                                       target->absolute.filename().string());
    } catch (const std::exception& error) {
        refuse_asset_operation(response, change.current(), "Replace asset failed: " + std::string(error.what()));
        return;
    }
    // New bytes of a model are cooked again: whatever was cooked was the old ones.
    queue_cook(state, target->absolute);
    const std::string name = target->absolute.filename().string();
    AssetOperationReply reply = accepted_reply(change.raise(), target->relative, "Replaced " + name);
    say_pending(state, target->absolute, reply);
    reply_asset_operation(response, reply);
}

// The body's "kind" must be absent or the operation's own word.
bool kind_agrees(const json& body, std::string_view kind, httplib::Response& response, const ProjectMention& named) {
    const auto found = body.find("kind");
    if (found == body.end() || (found->is_string() && found->get<std::string>() == kind)) return true;
    reply_failure(response, 400, "bad_request", "the kind is not \"" + std::string(kind) + "\"", &named);
    return false;
}

bool confirmed(const json& body, httplib::Response& response, const ProjectMention& named) {
    if (json_text_field(body, "confirm") == "delete") return true;
    reply_failure(response, 400, "bad_request", "a delete needs \"confirm\": \"delete\"", &named);
    return false;
}

// The copy is read and written through descriptors opened beneath the
// project's root: a link swapped in after the check can neither feed it a
// file from outside nor take it out.
fs::path duplicate_file(const ServedProject& project, const ConfinedProjectPath& source) {
    const UniqueFd input = open_project_file(project.real_root, source);
    const OpenProjectFolder folder = open_folder_of(project.real_root, source);
    return folder.absolute / copyNewFileAt(input.get(), folder.fd.get(), importedAssetStem(source.absolute),
                                           importedAssetExtension(source.absolute));
}

// A JSON operation on one asset: parsed, its path confined, then `run` under
// the project's change.
template <class Run>
void single_asset_operation(const httplib::Request& request, httplib::Response& response, ServerState& state,
                            std::string_view kind, Run run) {
    const auto scope = asset_operation_scope(request, response, state);
    if (!scope) return;
    const ServedProject* project = &scope->files;
    const ProjectMention named = mention(*project);
    const auto parsed = json_object_body(request, response, named);
    if (!parsed) return;
    if (!revision_field_reads(*parsed, response, *project) || !kind_agrees(*parsed, kind, response, named)) return;
    if (kind == "delete" && !confirmed(*parsed, response, named)) return;
    // Confined under the change, so no other operation of this server moves
    // the file between the check and the use.
    auto change = begin_file_change(*scope, state);
    if (file_change_refused(change, response)) return;
    std::string failure;
    const auto path = confine_project_path(project->root, project->real_root, json_text_field(*parsed, "path"),
                                           ConfinedTarget::regular_file, failure);
    if (!path) {
        reply_failure(response, 400, "bad_request", failure, &named);
        return;
    }
    run(*project, *path, change);
}

void duplicate_asset(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    single_asset_operation(request, response, state, "duplicate",
                           [&](const ServedProject& project, const ConfinedProjectPath& source,
                               ProjectFileChanges::Change& change) {
                               fs::path copy;
                               try {
                                   copy = duplicate_file(project, source);
                               } catch (const std::exception& error) {
                                   refuse_asset_operation(response, change.current(),
                                                          "Duplicate asset failed: " + std::string(error.what()));
                                   return;
                               }
                               reply_asset_operation(response,
                                                     accepted_reply(change.raise(), relative_to(copy, project),
                                                                    "Duplicated " + copy.filename().string()));
                           });
}

void delete_asset(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    single_asset_operation(request, response, state, "delete",
                           [&](const ServedProject& project, const ConfinedProjectPath& target,
                               ProjectFileChanges::Change& change) {
                               try {
                                   remove_project_file(project.real_root, target);
                                   state.model_cooks.forget(target.absolute);
                               } catch (const std::exception& error) {
                                   refuse_asset_operation(response, change.current(),
                                                          "Delete asset failed: " + std::string(error.what()));
                                   return;
                               }
                               reply_asset_operation(response,
                                                     accepted_reply(change.raise(), target.relative,
                                                                    "Deleted " + target.absolute.filename().string()));
                           });
}

void batch_assets(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto scope = asset_operation_scope(request, response, state);
    if (!scope) return;
    const ServedProject* project = &scope->files;
    const ProjectMention named = mention(*project);
    const auto parsed = json_object_body(request, response, named);
    if (!parsed) return;
    const json& body = *parsed;
    if (!revision_field_reads(body, response, *project)) return;
    const std::string operation = json_text_field(body, "operation");
    if (operation != "duplicate" && operation != "delete") {
        reply_failure(response, 400, "bad_request", "the operation is neither \"duplicate\" nor \"delete\"", &named);
        return;
    }
    if (operation == "delete" && !confirmed(body, response, named)) return;
    const auto listed = body.find("paths");
    if (listed == body.end() || !listed->is_array() || listed->empty()) {
        reply_failure(response, 400, "bad_request", "the batch names no paths", &named);
        return;
    }
    // Every path is confined before any file changes: one bad path and the
    // batch changes nothing. The change is held from the first check, so no
    // other operation of this server removes a checked file before its turn.
    auto change = begin_file_change(*scope, state);
    if (file_change_refused(change, response)) return;
    std::vector<ConfinedProjectPath> paths;
    std::set<std::string> seen;
    for (const json& entry : *listed) {
        std::string failure;
        const auto path = confine_project_path(project->root, project->real_root,
                                               entry.is_string() ? entry.get<std::string>() : std::string(),
                                               ConfinedTarget::regular_file, failure);
        if (!path) {
            reply_failure(response, 400, "bad_request", failure, &named);
            return;
        }
        // One directory entry named twice (once through a folder link) is
        // changed once: the second delete would fail on a file already gone.
        std::error_code error;
        const fs::path entry_key = fs::weakly_canonical(path->absolute.parent_path(), error) / path->absolute.filename();
        if (seen.insert(error ? path->relative : entry_key.string()).second) paths.push_back(*path);
    }
    std::size_t done = 0;
    std::string failure;
    for (const ConfinedProjectPath& path : paths) {
        try {
            if (operation == "duplicate") {
                duplicate_file(*project, path);
            } else {
                remove_project_file(project->real_root, path);
                state.model_cooks.forget(path.absolute);
            }
            ++done;
        } catch (const std::exception& error) {
            failure = error.what();
            break;
        }
    }
    const std::string verb = operation == "duplicate" ? "Duplicated " : "Deleted ";
    const std::string count = std::to_string(done) + (done == 1 ? " asset" : " assets");
    // What changed before a failure stays changed, and is counted.
    const std::uint64_t revision = done > 0 ? change.raise() : change.current();
    AssetOperationReply reply;
    reply.revision = revision;
    if (failure.empty()) {
        reply.accepted = true;
        reply.message = verb + count;
    } else {
        reply.message = std::string(operation == "duplicate" ? "Duplicate" : "Delete") + " assets failed after " +
                        count + ": " + failure;
    }
    reply_asset_operation(response, reply);
}

// The folder an upload's body waits in until its route runs: the one the
// route will most likely install it in (the replaced file's, the class's,
// the kind's), so that the install is a rename within the folder; else the
// files' root, from where the install renames across (or copies, from
// another file system). Nothing is made here: the route has not judged the
// request yet.
OpenProjectFolder upload_spool_folder(const httplib::Request& request, const ServedProject& files) {
    const auto folder_of = [&](const std::string& text) -> std::optional<OpenProjectFolder> {
        std::string failure;
        const auto target =
            confine_project_path(files.root, files.real_root, text, ConfinedTarget::regular_file, failure);
        if (!target) return std::nullopt;
        return open_folder_of(files.real_root, *target);
    };
    std::optional<OpenProjectFolder> folder;
    try {
        if (request.path == "/api/project-asset/replace") {
            folder = folder_of(request.get_param_value("path"));
        } else if (request.has_param("assetDescriptor")) {
            folder = folder_of(request.get_param_value("assetDescriptor"));
        } else {
            std::string extension = lower_case(fs::path(request.get_param_value("filename")).extension().string());
            if (!extension.empty()) extension.erase(0, 1);
            const std::string_view kind_folder = upload_folder(asset_file_kind(extension));
            if (!kind_folder.empty()) folder = open_project_folder(files.root, files.real_root, kind_folder, false);
        }
    } catch (const std::exception&) {
        folder.reset();  // not there (yet): the root holds the bytes meanwhile
    }
    return folder ? std::move(*folder) : open_project_root(files.root, files.real_root);
}

}  // namespace

bool takes_file_upload(std::string_view path) {
    return path == "/api/project-asset" || path == "/api/project-asset/replace";
}

bool upload_refused_from_head(const httplib::Request& head) {
    if (head.path != "/api/project-asset") return false;
    std::string extension = lower_case(fs::path(head.get_param_value("filename")).extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    return upload_folder(asset_file_kind(extension)).empty();
}

std::shared_ptr<StreamedUpload> open_upload_spool(const httplib::Request& request, ServerState& state) {
    // The route answers whatever does not resolve here with its own failure;
    // its body meanwhile is read and dropped.
    httplib::Response unused;
    const ServedProject* project = requested_project(request, unused, state);
    if (project == nullptr) return std::make_shared<StreamedUpload>();
    const auto scene = requested_scene(request, unused, state, *project);
    if (!scene) return std::make_shared<StreamedUpload>();
    const auto files = workspace_files(*project, *scene, unused);
    if (!files) return std::make_shared<StreamedUpload>();
    try {
        return std::make_shared<StreamedUpload>(upload_spool_folder(request, *files).fd.get());
    } catch (const std::exception&) {
    }
    try {
        // A folder that takes no new file (its permissions) may still be
        // the route's to refuse; the root keeps the bytes meanwhile.
        return std::make_shared<StreamedUpload>(open_project_root(files->root, files->real_root).fd.get());
    } catch (const std::exception&) {
        return std::make_shared<StreamedUpload>();
    }
}

void register_project_asset_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/project-asset", [&state](const httplib::Request& request, httplib::Response& response) {
        upload_asset(request, response, state);
    });
    http.Post("/api/project-asset/replace", [&state](const httplib::Request& request, httplib::Response& response) {
        replace_asset(request, response, state);
    });
    http.Post("/api/project-asset/duplicate", [&state](const httplib::Request& request, httplib::Response& response) {
        duplicate_asset(request, response, state);
    });
    http.Post("/api/project-asset/delete", [&state](const httplib::Request& request, httplib::Response& response) {
        delete_asset(request, response, state);
    });
    http.Post("/api/project-assets/batch", [&state](const httplib::Request& request, httplib::Response& response) {
        batch_assets(request, response, state);
    });
}

}  // namespace tovel::server
