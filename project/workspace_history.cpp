/*
 * Lists a workspace's revisions and resolves a workspace id to the checkout and scene file to
 * open. Ids that parse as previews lead to a checkout of an old revision, main leads to the
 * project directory itself, and other ids lead to a checkout of their own. Listing and previews
 * look the workspace up through a new store query, while plain scene resolution uses the cached or
 * local index. A preview is built only for a revision that the listing returns, one at a time
 * within the process.
 */
#include "project/workspace_history.hpp"

#include "project/project.hpp"
#include "project/project_repository.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_documents.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_listing.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Seventeen characters long. The parser's bound of 18 rests on that length, so the two must change
// together.
constexpr std::string_view kPreviewPrefix = "history-preview--";

// Accepts ASCII letters and digits only. Without dashes in a key, the last "--" of a preview id
// must be the separator, and without slashes or dots a key can serve as a single directory name.
bool is_revision_key_text(const std::string& key) {
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string value_of(const std::map<std::string, std::string>& metadata, const std::string& key) {
    const auto it = metadata.find(key);
    return it == metadata.end() ? std::string() : it->second;
}

}  // namespace

// Each call queries the store and replaces the cached branch list on the way. Exceptions from the
// query pass through, so an empty result means the workspace is not listed, which includes an
// archived one when include_archived is false.
std::optional<ProjectWorkspace> find_project_workspace_fresh(const fs::path& project, const std::string& workspace,
                                                             bool include_archived) {
    const std::string id = workspace.empty() ? "main" : workspace;
    for (const auto& w : refreshed_skerry_workspace_index(project, include_archived)) {
        if (w.id == id) return w;
    }
    return std::nullopt;
}

// Joins two store queries: the history gives the revisions, and the branch metadata gives the text
// shown for them. The first has to succeed; the second may fail and leaves the rows with fallback
// text.
std::vector<ProjectWorkspaceRevision> list_project_workspace_revisions(const fs::path& project,
                                                                       const std::string& workspace_id,
                                                                       std::uint32_t limit) {
    const auto root = absolute_normalized(project);
    const std::string id = workspace_id.empty() ? "main" : workspace_id;
    require_valid_workspace_id(id);
    const auto workspace = find_project_workspace_fresh(root, id, false);
    if (!workspace) throw std::runtime_error("workspace branch does not exist: " + id);
    require_project_skerry_remote(root);
    const auto remote = project_skerry_remote_url(root);
    const auto checkout = ensure_skerry_metadata_checkout(root);
    auto globals = skerry_globals_for(checkout, remote);
    mark_remote_bound(globals);
    skerry_revision_history_request_t request{};
    request.branch = skerry_view(id);
    request.limit = limit == 0 ? 50 : limit;
    request.option = 1;
    SkerryWorkspaceState state;
    require_skerry_success("skerry_revision_history",
                           skerry_revision_history(&globals, &request, state.user_data(), skerry_workspace_callback), state);
    std::map<std::string, std::string> metadata;
    try {
        // A separate state keeps the metadata reply apart from the revisions already collected,
        // which are still needed below.
        auto meta_globals = skerry_globals_for(checkout, remote);
        mark_remote_bound(meta_globals);
        skerry_branch_metadata_get_request_t get{};
        get.branch = skerry_view(id);
        SkerryWorkspaceState meta;
        require_skerry_success("skerry_branch_metadata_get",
                               skerry_branch_metadata_get(&meta_globals, &get, meta.user_data(), skerry_workspace_callback),
                               meta);
        metadata = meta.metadata;
    } catch (...) {
        metadata.clear();  // the listing goes on without display data
    }
    auto revisions = state.revisions;
    // Must run before the head is picked, since the front row after this sort is taken as the
    // current revision.
    std::sort(revisions.begin(), revisions.end(),
              [](const ProjectWorkspaceRevision& a, const ProjectWorkspaceRevision& b) { return a.number > b.number; });
    const std::string head = revisions.empty() ? std::string() : revisions.front().key;
    for (auto& r : revisions) {
        r.author = value_of(metadata, revision_display_metadata_key(r.key, "author"));
        r.created_at = value_of(metadata, revision_display_metadata_key(r.key, "createdAt"));
        r.summary = value_of(metadata, revision_display_metadata_key(r.key, "summary"));
        const auto count = value_of(metadata, revision_display_metadata_key(r.key, "changedFileCount"));
        if (!count.empty()) {
            // stoull throws on text without a leading number and on overflow, and one bad entry
            // must not cost the whole listing: "12" gives 12, while "many" changes nothing.
            try {
                r.changed_file_count = std::stoull(count, nullptr, 10);
            } catch (...) {
                // An unreadable count leaves the count as it was.
            }
        }
        r.current = !head.empty() && r.key == head;
        // The workspace record describes its latest state, so it may fill gaps in the newest row
        // but not in older ones.
        if (r.current) {
            if (r.author.empty()) r.author = workspace->author;
            if (r.created_at.empty()) r.created_at = workspace->updated_at;
        }
        // Comes after the fallback so that a placeholder author taken from the workspace record is
        // cleared as well.
        if (r.author == "<unknown>" || r.author == "unknown") r.author.clear();
        // Stock texts count as no summary. A count of 0 or 1 then gives "Scene updated", and 3
        // gives "Updated 3 project files".
        if (r.summary.empty() || r.summary == "Tovel workspace edit" || r.summary == "Workspace revision") {
            r.summary = r.changed_file_count <= 1 ? "Scene updated"
                                                  : "Updated " + std::to_string(r.changed_file_count) + " project files";
        }
    }
    return revisions;
}

// Inverse of the parser below: an empty workspace with revision "ab12" gives
// "history-preview--main--ab12". Both parts are checked first, so a bad one throws and no
// unparsable id is handed out.
std::string history_preview_workspace_id(const std::string& workspace, const std::string& revision) {
    const std::string id = workspace.empty() ? "main" : workspace;
    if (!is_valid_workspace_id(id) || !is_revision_key_text(revision)) {
        throw std::runtime_error("invalid workspace history preview scope");
    }
    return std::string(kPreviewPrefix) + id + "--" + revision;
}

// Splits at the last "--", so a workspace id may itself hold double dashes. The outputs can be
// written before the final check fails; read them only after a true result.
bool parse_history_preview_workspace_id(const std::string& text, std::string& workspace, std::string& revision) {
    if (text.size() < kPreviewPrefix.size() || !text.starts_with(kPreviewPrefix)) return false;
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '-' && text[i + 1] == '-') last = i;
    }
    // A separator at 18 or later leaves at least one character for the workspace. In
    // "history-preview--main--ab12" it is at 21, giving "main" and "ab12"; in
    // "history-preview--ab12" the last pair is the prefix's own at 15, so the text is rejected.
    if (last == std::string::npos || last < 18) return false;
    revision = text.substr(last + 2);
    if (revision.empty()) return false;
    workspace = text.substr(kPreviewPrefix.size(), last - kPreviewPrefix.size());
    return is_valid_workspace_id(workspace) && is_revision_key_text(revision);
}

ProjectWorkspaceResolution resolve_project_workspace_scene(const fs::path& project, const fs::path& scene,
                                                           const std::string& workspace_id) {
    std::string preview_workspace;
    std::string preview_revision;
    // Tested before the ordinary lookup, because a preview id names a revision and not a branch in
    // the index.
    if (parse_history_preview_workspace_id(workspace_id, preview_workspace, preview_revision)) {
        return resolve_project_workspace_revision_scene(project, scene, preview_workspace, preview_revision);
    }
    const auto root = absolute_normalized(project);
    const std::string id = workspace_id.empty() ? "main" : workspace_id;
    require_valid_workspace_id(id);
    if (id != "main") require_project_skerry_remote(root);
    auto found = find_project_workspace(root, id, false);
    if (!found) {
        if (id == "main") throw std::runtime_error("workspace not found: " + id);
        ProjectWorkspace provisional;
        provisional.id = provisional.name = id;
        provisional.parent_id = "main";
        provisional.base_scene =
            relative_to_project(root, scene.empty() ? resolve_project_scene_path(root) : absolute_normalized(scene)).string();
        found = provisional;
    }
    ProjectWorkspaceResolution result;
    result.project_root = root.string();
    result.workspace = id;
    const auto canonical = canonical_workspace_scene_uri(root, *found, scene);
    result.canonical_scene = canonical.string();
    if (id == "main") {
        result.checkout_root = root.string();
        result.scene = result.canonical_scene;
    } else {
        const auto checkout = ensure_skerry_checkout_for_workspace(root, id, canonical);
        result.checkout_root = checkout.string();
        // The same relative path is applied inside the checkout, so canonical_scene and scene name
        // one file in two trees.
        result.scene = absolute_normalized(checkout / scene_relative_path(root, canonical)).string();
    }
    return result;
}

// Reuses a finished checkout of the revision or builds one, then checks on every call that it
// belongs to this project.
ProjectWorkspaceResolution resolve_project_workspace_revision_scene(const fs::path& project, const fs::path& scene,
                                                                    const std::string& workspace_id,
                                                                    const std::string& revision) {
    const auto root = absolute_normalized(project);
    const std::string id = workspace_id.empty() ? "main" : workspace_id;
    // Called this early for its checks too: it throws on a malformed id or revision before either
    // becomes part of a path.
    const auto preview_id = history_preview_workspace_id(id, revision);
    const auto workspace = find_project_workspace_fresh(root, id, false);
    if (!workspace) throw std::runtime_error("workspace branch does not exist: " + id);
    // Only revisions returned for a limit of 500 can be previewed; a key outside that list is
    // refused.
    const auto history = list_project_workspace_revisions(root, id, 500);
    if (std::none_of(history.begin(), history.end(), [&](const ProjectWorkspaceRevision& r) { return r.key == revision; })) {
        throw std::runtime_error("target revision is not in this workspace's history");
    }
    // Held until return, so two threads cannot delete and rebuild the same checkout at once. It is
    // never destroyed, which keeps it usable during process exit.
    static auto* preview_checkout_mutex = new std::mutex;
    std::lock_guard lock(*preview_checkout_mutex);
    const auto base_scene = resolve_workspace_base_scene(root, *workspace);
    const auto token = workspace_process_token();
    const auto checkout =
        workspace_checkout_base(root) / ".history-preview" / normalize_workspace_id(id) / revision / token;
    // The marker lies beside the checkout, not in it, so removing the checkout does not remove the
    // marker and each needs its own call.
    const auto marker = checkout.parent_path() / ("." + token + ".ready");
    const auto shown = scene.empty() ? base_scene : canonical_workspace_scene_uri(root, *workspace, scene);
    const auto rel = scene_relative_path(root, shown);
    std::error_code ec;
    // A marker without the wanted scene also forces a rebuild. Errors while testing count as "not
    // there".
    if (!(fs::is_regular_file(marker, ec) && fs::is_regular_file(checkout / rel, ec))) {
        fs::remove_all(checkout, ec);
        fs::remove(marker, ec);
        ensure_skerry_branch_checkout(root, checkout, base_scene, id);
        auto globals = skerry_globals_for(checkout, project_skerry_remote_url(root));
        skerry_revision_sync_request_t request{};
        request.revision = skerry_hash_from_hex(revision);
        request.sync_option = 1;
        request.option = 1;
        SkerryWorkspaceState state;
        require_skerry_success("skerry_revision_sync",
                               skerry_revision_sync(&globals, &request, state.user_data(), skerry_workspace_callback),
                               state);
        if (!fs::is_regular_file(checkout / rel, ec)) {
            throw std::runtime_error("scene does not exist in the selected historical revision");
        }
        // Written last: if any earlier step throws, no marker exists and the next call starts
        // over.
        write_workspace_text_file_atomically(marker, revision + "\n");
    }
    bool same_project = false;
    try {
        const auto live = read_project(root).manifest.id;
        // The live id must be valid first, so that two empty or malformed ids never count as a
        // match. A project file that cannot be read counts as a mismatch.
        same_project = is_valid_project_id(live) && read_project(checkout).manifest.id == live;
    } catch (...) {
        same_project = false;
    }
    if (!same_project) {
        fs::remove(marker, ec);
        throw std::runtime_error("history preview refused because that revision belongs to a different Vorn project");
    }
    ProjectWorkspaceResolution result;
    result.project_root = root.string();
    // The encoded id is returned, not the plain one, so passing it back to
    // resolve_project_workspace_scene leads to this revision again.
    result.workspace = preview_id;
    result.checkout_root = checkout.string();
    result.canonical_scene = absolute_normalized(root / rel).string();
    result.scene = absolute_normalized(checkout / rel).string();
    return result;
}

}  // namespace tovel
