/*
 * Keeps a project's reviews in one JSON document: parses it into ProjectReview records, changes
 * them and writes the whole text back. Each change takes the project's document lock, calls
 * read_project_reviews, edits the vector and calls write_project_reviews, holding the lock from
 * the read to the write so that no other holder's edit is lost in between. Workspace lookups
 * happen before that lock is taken for the change. Reading fills in defaults for missing values
 * and brings the two reviewer lists into line; writing replaces an empty target, status or
 * reviewer state with its default. The comment reader and writer handle one JSON object each and
 * do not touch the document.
 */
#include "project/project_reviews.hpp"

#include "project/project.hpp"
#include "project/project_json.hpp"
#include "project/project_locks.hpp"
#include "project/project_repository.hpp"
#include "project/project_workspace.hpp"
#include "project/workspace_documents.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Appends "key":"value" with no comma on either side, so callers place the separators. Only the
// value is escaped; the key must be a literal that needs no JSON escaping.
void quoted(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\":\"";
    out += project_json_escape(value);
    out += '"';
}

// Seventeen significant digits are enough for any finite double to read back as the same value, so
// 0.1 becomes 0.10000000000000001. std::to_chars ignores the locale, which keeps the decimal
// separator a dot, and it writes no terminating zero, hence the construction from a pointer range.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

// Writes its own leading comma, unlike quoted, so an absent point leaves out both the key and the
// separator. It must therefore follow a member that has not been given a trailing comma.
void point(std::string& out, std::string_view key, const std::optional<std::array<double, 3>>& value) {
    if (!value) return;
    out += ",\"";
    out += key;
    out += "\":[" + number_text((*value)[0]) + "," + number_text((*value)[1]) + "," + number_text((*value)[2]) + "]";
}

// The fallback applies only when json_string yields no value. A key that is present with an empty
// string stays empty, which is why the writers test for empty target, status and state again.
std::string string_or(std::string_view object, std::string_view key, std::string fallback) {
    auto value = json_string(object, key);
    return value ? *value : std::move(fallback);
}

// Every quoted string of an array's text, unescaped, in order.
std::vector<std::string> array_strings(std::string_view text) {
    // The scan looks only at quotes and ignores commas and brackets, so it suits a flat array of
    // strings.
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        std::string body;
        std::size_t j = i + 1;
        bool closed = false;
        for (; j < text.size(); ++j) {
            // A backslash and the character after it are copied as a pair, so an escaped quote
            // does not end the string. The pair stays escaped in body until json_unescape handles
            // the whole string.
            if (text[j] == '\\' && j + 1 < text.size()) {
                body += text[j];
                body += text[++j];
            } else if (text[j] == '"') {
                closed = true;
                break;
            } else {
                body += text[j];
            }
        }
        // A string with no closing quote ends the scan; the strings collected before it are kept.
        if (!closed) break;
        strings.push_back(json_unescape(body));
        // Moves to the closing quote, which the loop's increment then skips. Otherwise that quote
        // would be taken as the start of another string.
        i = j;
    }
    return strings;
}

// The comparison is exact and case-sensitive. Reading turns any other state into "pending", while
// update_project_review_reviewer_state refuses it with an exception.
bool valid_reviewer_state(const std::string& state) {
    return state == "pending" || state == "approved" || state == "changesRequested";
}

// Uses the fresh lookup when the project has a remote and the plain one otherwise. Since
// project_has_skerry_remote counts any failure as no remote, such a project takes the plain path.
// Call this before locking the documents for a change.
std::optional<ProjectWorkspace> look_up(const fs::path& root, const std::string& id, bool include_archived) {
    if (project_has_skerry_remote(root)) return find_project_workspace_fresh(root, id, include_archived);
    return find_project_workspace(root, id, include_archived);
}

// Builds a review from one JSON object without rejecting anything: missing members get defaults,
// and read_project_reviews decides whether the result is kept. On return, each id in reviewer_ids
// has an entry in reviewers, and no entry belongs to an id outside that list.
ProjectReview read_review(std::string_view object) {
    ProjectReview review;
    review.id = string_or(object, "id", "");
    review.title = string_or(object, "title", "");
    review.description = string_or(object, "description", "");
    review.source_workspace = string_or(object, "sourceWorkspace", "");
    review.target_workspace = string_or(object, "targetWorkspace", "main");
    review.base_head_key = string_or(object, "baseHeadKey", "");
    review.source_head_key = string_or(object, "sourceHeadKey", "");
    review.status = string_or(object, "status", "open");
    review.author = string_or(object, "author", "");
    review.created_at = string_or(object, "createdAt", "");
    review.updated_at = string_or(object, "updatedAt", "");
    if (const auto ids = json_array_text(object, "reviewerIds")) review.reviewer_ids = unique_non_empty_strings(array_strings(*ids));
    std::vector<ProjectReviewReviewer> entries;
    if (const auto reviewers = json_array_text(object, "reviewers")) {
        for (const auto& entry : json_top_level_object_entries(*reviewers)) {
            ProjectReviewReviewer reviewer;
            // An entry without "profileId" is identified by its "id" member instead; one that has
            // neither is dropped below.
            reviewer.profile_id = string_or(entry, "profileId", string_or(entry, "id", ""));
            reviewer.state = string_or(entry, "state", "pending");
            reviewer.updated_at = string_or(entry, "updatedAt", "");
            if (!valid_reviewer_state(reviewer.state)) reviewer.state = "pending";
            if (!reviewer.profile_id.empty()) entries.push_back(std::move(reviewer));
        }
    }
    // The id list decides who reviews. With ids a and b and stored entries for b and c, this loop
    // appends a as pending, stamped with the review's creation time, and the erase below removes
    // c, leaving b then a. If "reviewerIds" is missing, no entry survives.
    for (const auto& id : review.reviewer_ids) {
        if (std::none_of(entries.begin(), entries.end(), [&](const ProjectReviewReviewer& r) { return r.profile_id == id; })) {
            entries.push_back({id, "pending", review.created_at});
        }
    }
    const std::set<std::string> listed(review.reviewer_ids.begin(), review.reviewer_ids.end());
    std::erase_if(entries, [&](const ProjectReviewReviewer& r) { return !listed.contains(r.profile_id); });
    review.reviewers = std::move(entries);
    if (const auto comments = json_array_text(object, "comments")) {
        for (const auto& entry : json_top_level_object_entries(*comments)) {
            auto comment = read_review_comment(entry);
            // A comment without an id is left out of the review, and so is absent from the
            // document after the next write.
            if (!comment.id.empty()) review.comments.push_back(std::move(comment));
        }
    }
    return review;
}

// Newest first, comparing stamps as text. That equals time order while the stamps have the same
// number of digits, as present-day millisecond stamps do with 13. Reviews with equal stamps come
// out in no guaranteed order.
void sort_by_update(std::vector<ProjectReview>& reviews) {
    std::sort(reviews.begin(), reviews.end(),
              [](const ProjectReview& a, const ProjectReview& b) { return a.updated_at > b.updated_at; });
}

}  // namespace

// Reads the wall clock, so two calls within one millisecond give the same text, and a clock set
// back gives a smaller one. The stamps order reviews but do not identify them.
std::string project_comment_time_text() {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return std::to_string(micros / 1000);
}

// Keeps the first occurrence of each string and the order of the input: "b", "", "a", "b" gives
// "b", "a". The linear search per element is meant for short lists such as reviewer ids.
std::vector<std::string> unique_non_empty_strings(const std::vector<std::string>& strings) {
    std::vector<std::string> result;
    for (const auto& s : strings) {
        if (!s.empty() && std::find(result.begin(), result.end(), s) == result.end()) result.push_back(s);
    }
    return result;
}

// Reads one flat JSON object; the runtime context has no object of its own but sits beside the
// other members under keys beginning with "runtime". The keys must match those in
// write_review_comment, or a value is lost on the next read and write.
ProjectReviewComment read_review_comment(std::string_view object) {
    ProjectReviewComment c;
    // A comment without a version counts as version 1; write_review_comment later raises it to 2.
    c.schema_version = static_cast<std::uint32_t>(json_u64(object, "schemaVersion", 1));
    c.id = string_or(object, "id", "");
    c.client_mutation_id = string_or(object, "clientMutationId", "");
    c.parent_id = string_or(object, "parentId", "");
    c.author = string_or(object, "author", "");
    c.body = string_or(object, "body", "");
    c.anchor_kind = string_or(object, "anchorKind", "summary");
    c.anchor_path = string_or(object, "anchorPath", "");
    c.scene_uri = string_or(object, "sceneUri", "");
    c.anchor_entity_id = string_or(object, "anchorEntityId", "");
    c.anchor_world_position = json_vector3(object, "anchorWorldPosition");
    c.anchor_local_position = json_vector3(object, "anchorLocalPosition");
    c.anchor_surface_normal = json_vector3(object, "anchorSurfaceNormal");
    auto& r = c.runtime_context;
    r.capsule_key = string_or(object, "runtimeCapsuleKey", "");
    r.deep_link = string_or(object, "runtimeDeepLink", "");
    r.runtime_id = string_or(object, "runtimeId", "");
    r.runtime_instance_id = string_or(object, "runtimeInstanceId", "");
    r.build_id = string_or(object, "runtimeBuildId", "");
    r.platform = string_or(object, "runtimePlatform", "");
    r.revision = json_u64(object, "runtimeRevision", 0);
    r.tick = json_u64(object, "runtimeTick", 0);
    r.frame_key = string_or(object, "runtimeFrameKey", "");
    c.source_head_key = string_or(object, "sourceHeadKey", "");
    c.created_at = string_or(object, "createdAt", "");
    c.resolved = json_bool(object, "resolved", false);
    c.resolved_by = string_or(object, "resolvedBy", "");
    c.resolved_at = string_or(object, "resolvedAt", "");
    return c;
}

void write_review_comment(std::string& out, const ProjectReviewComment& c) {
    // The version never goes down: 1 is written as 2, while 3 stays 3. A comment read and written
    // again can thus differ from its source in this member alone.
    out += "{\"schemaVersion\":" + std::to_string(std::max<std::uint32_t>(c.schema_version, 2)) + ",";
    quoted(out, "id", c.id);
    out += ',';
    quoted(out, "clientMutationId", c.client_mutation_id);
    out += ',';
    quoted(out, "parentId", c.parent_id);
    out += ',';
    quoted(out, "author", c.author);
    out += ',';
    quoted(out, "body", c.body);
    out += ',';
    quoted(out, "anchorKind", c.anchor_kind.empty() ? "summary" : c.anchor_kind);
    out += ',';
    quoted(out, "anchorPath", c.anchor_path);
    out += ',';
    quoted(out, "sceneUri", c.scene_uri);
    out += ',';
    quoted(out, "anchorEntityId", c.anchor_entity_id);
    // The three points bring their own commas, so the member before them ends without one and the
    // next comma is added after them. With all three absent the output is still well formed.
    point(out, "anchorWorldPosition", c.anchor_world_position);
    point(out, "anchorLocalPosition", c.anchor_local_position);
    point(out, "anchorSurfaceNormal", c.anchor_surface_normal);
    const auto& r = c.runtime_context;
    out += ',';
    quoted(out, "runtimeCapsuleKey", r.capsule_key);
    out += ',';
    quoted(out, "runtimeDeepLink", r.deep_link);
    out += ',';
    quoted(out, "runtimeId", r.runtime_id);
    out += ',';
    quoted(out, "runtimeInstanceId", r.runtime_instance_id);
    out += ',';
    quoted(out, "runtimeBuildId", r.build_id);
    out += ',';
    quoted(out, "runtimePlatform", r.platform);
    out += ",\"runtimeRevision\":" + std::to_string(r.revision) + ",\"runtimeTick\":" + std::to_string(r.tick) + ",";
    quoted(out, "runtimeFrameKey", r.frame_key);
    out += ',';
    quoted(out, "sourceHeadKey", c.source_head_key);
    out += ',';
    quoted(out, "createdAt", c.created_at);
    out += std::string(",\"resolved\":") + (c.resolved ? "true" : "false") + ",";
    quoted(out, "resolvedBy", c.resolved_by);
    out += ',';
    quoted(out, "resolvedAt", c.resolved_at);
    out += '}';
}

// Produces the complete document in the order of the vector, one review per line. Only the
// struct's fields are written, so a new field has to be added both here and in read_review to
// survive a save. An empty vector gives an empty array.
std::string reviews_document_text(const std::vector<ProjectReview>& reviews) {
    std::string text = "{\n  \"version\": 1,\n  \"reviews\": [\n";
    for (std::size_t i = 0; i < reviews.size(); ++i) {
        const auto& r = reviews[i];
        text += "    {";
        quoted(text, "id", r.id);
        text += ',';
        quoted(text, "title", r.title);
        text += ',';
        quoted(text, "description", r.description);
        text += ',';
        quoted(text, "sourceWorkspace", r.source_workspace);
        text += ',';
        // Repeats the default that read_review uses for a missing target, because an empty string
        // that is present would be read back as empty.
        quoted(text, "targetWorkspace", r.target_workspace.empty() ? "main" : r.target_workspace);
        text += ',';
        quoted(text, "baseHeadKey", r.base_head_key);
        text += ',';
        quoted(text, "sourceHeadKey", r.source_head_key);
        text += ',';
        quoted(text, "status", r.status.empty() ? "open" : r.status);
        text += ',';
        quoted(text, "author", r.author);
        text += ',';
        quoted(text, "createdAt", r.created_at);
        text += ',';
        quoted(text, "updatedAt", r.updated_at);
        text += ",\"reviewerIds\":[";
        for (std::size_t j = 0; j < r.reviewer_ids.size(); ++j) {
            if (j > 0) text += ',';
            text += "\"" + project_json_escape(r.reviewer_ids[j]) + "\"";
        }
        text += "],\"reviewers\":[";
        for (std::size_t j = 0; j < r.reviewers.size(); ++j) {
            if (j > 0) text += ',';
            text += '{';
            quoted(text, "profileId", r.reviewers[j].profile_id);
            text += ',';
            quoted(text, "state", r.reviewers[j].state.empty() ? "pending" : r.reviewers[j].state);
            text += ',';
            quoted(text, "updatedAt", r.reviewers[j].updated_at);
            text += '}';
        }
        text += "],\"comments\":[";
        for (std::size_t j = 0; j < r.comments.size(); ++j) {
            if (j > 0) text += ',';
            write_review_comment(text, r.comments[j]);
        }
        text += "]}";
        if (i + 1 < reviews.size()) text += ",\n";
    }
    text += "\n  ]\n}\n";
    return text;
}

// Takes no lock and does not sort. Empty text and a document without a "reviews" array both give
// an empty list rather than an error.
std::vector<ProjectReview> read_project_reviews(const fs::path& project) {
    std::vector<ProjectReview> reviews;
    const auto text = read_workspace_text_file(project_reviews_index_path(project));
    if (text.empty()) return reviews;
    const auto array = json_array_text(text, "reviews");
    if (!array) return reviews;
    for (const auto& object : json_top_level_object_entries(*array)) {
        auto review = read_review(object);
        // A review needs an id and a source workspace to be kept. One lacking either is skipped
        // here, and the next write leaves it out of the document.
        if (!review.id.empty() && !review.source_workspace.empty()) reviews.push_back(std::move(review));
    }
    return reviews;
}

// Replaces the whole document, so the vector must hold every review that is to remain, not just
// the changed one.
void write_project_reviews(const fs::path& project, const std::vector<ProjectReview>& reviews) {
    write_workspace_text_file_atomically(project_reviews_index_path(project), reviews_document_text(reviews));
}

// Holds the lock only for the read and the sort; the result is a snapshot that later changes do
// not affect.
std::vector<ProjectReview> list_project_reviews(const fs::path& project) {
    const auto root = absolute_normalized(project);
    const auto lock = lock_project_documents(root);
    auto reviews = read_project_reviews(root);
    sort_by_update(reviews);
    return reviews;
}

// Goes through list_project_reviews, so it takes the lock itself, and an id that occurs twice
// yields the most recently updated match. Changes to the returned copy are not saved.
std::optional<ProjectReview> find_project_review(const fs::path& project, const std::string& id) {
    for (auto& review : list_project_reviews(project)) {
        if (review.id == id) return review;
    }
    return std::nullopt;
}

// Opens a review of a workspace into its parent. The caller names only the source; the target is
// taken from the source's parent_id, and an empty parent means main. Archived workspaces are not
// accepted on either side. All checks come before the write, so a refused request leaves the
// document as it was.
ProjectReview create_project_review(const fs::path& project, const std::string& source_id, const std::string& title,
                                    const std::string& description, const std::string& author,
                                    const std::vector<std::string>& reviewer_ids) {
    const auto root = absolute_normalized(project);
    // An empty source id stands for main and is therefore refused by the next line, before
    // require_valid_workspace_id, which would let both through.
    const std::string source_name = source_id.empty() ? "main" : source_id;
    if (source_name == "main") throw std::runtime_error("main workspace cannot be reviewed");
    require_valid_workspace_id(source_name);
    const auto source = look_up(root, source_name, false);
    if (!source) throw std::runtime_error("source workspace does not exist: " + source_id);
    const std::string target_name = source->parent_id.empty() ? "main" : source->parent_id;
    const auto target = look_up(root, target_name, false);
    if (!target) throw std::runtime_error("target workspace does not exist: " + target_name);

    // Taken only after both lookups, which may ask the store, and held until the write so that the
    // chosen id stays unique.
    const auto lock = lock_project_documents(root);
    auto reviews = read_project_reviews(root);
    std::set<std::string> ids;
    for (const auto& r : reviews) ids.insert(r.id);
    const auto stamp = project_comment_time_text();
    // The id comes from the title, or from the source name plus " review" when there is no title.
    // A source named "Sky" without a title gives the id "sky-review", while the title becomes just
    // "Sky".
    const auto base = normalize_workspace_id(!title.empty() ? title : source->name + " review");
    std::string id = base;
    // Counts up from 2 until the id is free: with "fix-sky" and "fix-sky-2" taken, the new review
    // gets "fix-sky-3".
    for (int n = 2; ids.contains(id); ++n) id = base + "-" + std::to_string(n);
    ProjectReview review;
    review.id = id;
    review.title = title.empty() ? source->name : title;
    review.description = description;
    review.author = author;
    review.source_workspace = source->id;
    review.target_workspace = target->id;
    // Both head keys record the workspaces as they were at the lookup. They stay fixed until a
    // status change to "merged" refreshes them.
    review.base_head_key = target->head_key;
    review.source_head_key = source->head_key;
    review.status = "open";
    review.created_at = review.updated_at = stamp;
    review.reviewer_ids = unique_non_empty_strings(reviewer_ids);
    for (const auto& reviewer : review.reviewer_ids) review.reviewers.push_back({reviewer, "pending", stamp});
    reviews.push_back(review);
    write_project_reviews(root, reviews);
    return review;
}

// Sets any listed status whatever the present one is; no transition is refused. Only "merged" does
// more, by recording the current heads of both workspaces. An unknown review id throws before
// anything is written.
ProjectReview update_project_review_status(const fs::path& project, const std::string& id, const std::string& status) {
    static const std::set<std::string> kStatuses = {"draft",  "open",     "approved", "changesRequested",
                                                    "merged", "rejected", "closed"};
    if (!kStatuses.contains(status)) throw std::runtime_error("invalid review status: " + status);
    const auto root = absolute_normalized(project);
    std::optional<ProjectWorkspace> source;
    std::optional<ProjectWorkspace> target;
    if (status == "merged") {
        // Looked up before the lock: a lookup may ask the store.
        std::string source_id;
        std::string target_id;
        {
            // A first, short lock just to learn the two workspace ids. It ends with this block, so
            // the lookups below run unlocked. If the review is not found, the ids stay empty, no
            // lookup is made, and the search under the second lock throws.
            const auto lock = lock_project_documents(root);
            for (const auto& r : read_project_reviews(root)) {
                if (r.id != id) continue;
                source_id = r.source_workspace;
                target_id = r.target_workspace;
                break;
            }
        }
        // The ids come from the document, so they are checked before use. Archived workspaces are
        // included here, unlike at creation, so a merge can still record the head of one that has
        // been archived.
        if (!source_id.empty() && is_valid_workspace_id(source_id)) source = look_up(root, source_id, true);
        if (!target_id.empty() && (target_id == "main" || is_valid_workspace_id(target_id))) {
            target = look_up(root, target_id, true);
        }
    }
    const auto lock = lock_project_documents(root);
    // Read again, because the document may have changed while the lock was released for the
    // lookups.
    auto reviews = read_project_reviews(root);
    const auto it = std::find_if(reviews.begin(), reviews.end(), [&](const ProjectReview& r) { return r.id == id; });
    if (it == reviews.end()) throw std::runtime_error("review does not exist: " + id);
    it->status = status;
    if (status == "merged") {
        // The ids are compared again in case the review was replaced between the two locks. When a
        // workspace was not found or no longer matches, the stored head key is kept.
        if (source && source->id == it->source_workspace) it->source_head_key = source->head_key;
        if (target && target->id == it->target_workspace) it->base_head_key = target->head_key;
    }
    it->updated_at = project_comment_time_text();
    write_project_reviews(root, reviews);
    return *it;
}

// Records one reviewer's verdict and derives the review's status from all of them. A reviewer not
// yet on the list is added, so nobody has to be invited first.
ProjectReview update_project_review_reviewer_state(const fs::path& project, const std::string& id,
                                                   const std::string& reviewer, const std::string& state) {
    if (reviewer.empty()) throw std::runtime_error("missing reviewer id");
    if (!valid_reviewer_state(state)) throw std::runtime_error("invalid reviewer state: " + state);
    const auto root = absolute_normalized(project);
    const auto lock = lock_project_documents(root);
    auto reviews = read_project_reviews(root);
    const auto it = std::find_if(reviews.begin(), reviews.end(), [&](const ProjectReview& r) { return r.id == id; });
    if (it == reviews.end()) throw std::runtime_error("review does not exist: " + id);
    const auto stamp = project_comment_time_text();
    // Refers to the element inside the vector, so the edits below are part of what
    // write_project_reviews saves.
    auto& review = *it;
    if (std::find(review.reviewer_ids.begin(), review.reviewer_ids.end(), reviewer) == review.reviewer_ids.end()) {
        review.reviewer_ids.push_back(reviewer);
    }
    const auto entry = std::find_if(review.reviewers.begin(), review.reviewers.end(),
                                    [&](const ProjectReviewReviewer& r) { return r.profile_id == reviewer; });
    if (entry != review.reviewers.end()) {
        entry->state = state;
        entry->updated_at = stamp;
    } else {
        review.reviewers.push_back({reviewer, state, stamp});
    }
    // Finished reviews still record the verdict but keep their status. A "draft" is not among
    // them, so the first verdict replaces it with a derived status.
    if (review.status != "merged" && review.status != "rejected" && review.status != "closed") {
        const bool changes = std::any_of(review.reviewers.begin(), review.reviewers.end(),
                                         [](const ProjectReviewReviewer& r) { return r.state == "changesRequested"; });
        bool approved = !review.reviewer_ids.empty();
        for (const auto& rid : review.reviewer_ids) {
            const auto first = std::find_if(review.reviewers.begin(), review.reviewers.end(),
                                            [&](const ProjectReviewReviewer& r) { return r.profile_id == rid; });
            approved = approved && first != review.reviewers.end() && first->state == "approved";
        }
        // A single request for changes outweighs any approvals. With a approved and b pending the
        // status is "open"; once b approves it is "approved"; if a then requests changes it is
        // "changesRequested".
        review.status = changes ? "changesRequested" : approved ? "approved" : "open";
    }
    review.updated_at = stamp;
    write_project_reviews(root, reviews);
    return review;
}

}  // namespace tovel
