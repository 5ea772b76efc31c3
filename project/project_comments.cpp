/*
 * Keeps comments in two homes: buckets per workspace in the comments index, and the comment lists
 * inside review records. A change takes the project's document lock, reads the whole document,
 * edits it in memory and writes all of it back, so the lock has to span both the read and the
 * write. Workspace calls first turn the given name into a checked key. Both homes share the code
 * for defaults, repeated mutations and resolution, and a target that is not found throws before
 * anything is written.
 */
#include "project/project_comments.hpp"

#include "project/project.hpp"
#include "project/project_json.hpp"
#include "project/project_locks.hpp"
#include "project/project_workspace.hpp"
#include "project/workspace_documents.hpp"
#include "project/workspace_listing.hpp"

#include <algorithm>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Fills an added comment's defaults; none when an earlier comment of the home
// has the same client mutation id.
std::optional<ProjectReviewComment> prepared(const std::vector<ProjectReviewComment>& home,
                                             const ProjectReviewComment& given, ProjectReviewComment& out) {
    out = given;
    // Without a mutation id there is nothing to compare, so sending the same comment twice adds it
    // twice.
    if (!out.client_mutation_id.empty()) {
        for (const auto& c : home) {
            // The stored comment is handed back, not the new one, so a client that retries gets
            // the id and time of its first attempt.
            if (c.client_mutation_id == out.client_mutation_id) return c;
        }
    }
    if (out.id.empty()) out.id = next_project_comment_id(home, project_comment_time_text());
    if (out.anchor_kind.empty()) out.anchor_kind = "summary";
    // The clock is read again here, so created_at can be slightly later than the time inside the
    // id.
    if (out.created_at.empty()) out.created_at = project_comment_time_text();
    return std::nullopt;
}

// Reopening clears both the name and the time, so an unresolved comment carries neither. Resolving
// a comment that is already resolved replaces them.
void set_resolution(ProjectReviewComment& comment, const std::string& resolved_by, bool resolved) {
    comment.resolved = resolved;
    comment.resolved_by = resolved ? resolved_by : std::string();
    comment.resolved_at = resolved ? project_comment_time_text() : std::string();
}

// The workspace's key after checking that the workspace exists.
std::string workspace_key(const fs::path& root, const std::string& workspace) {
    const std::string id = workspace.empty() ? "main" : workspace;
    const auto key = normalize_workspace_id(id);
    if (!find_project_workspace(root, key, true)) throw std::runtime_error("workspace not found: " + id);
    return key;
}

// The reference points into the caller's vector, so edits made through it are part of what is
// written back. It is valid only while that vector is not resized.
ProjectReview& review_in(std::vector<ProjectReview>& reviews, const std::string& id) {
    const auto it = std::find_if(reviews.begin(), reviews.end(), [&](const ProjectReview& r) { return r.id == id; });
    if (it == reviews.end()) throw std::runtime_error("review does not exist: " + id);
    return *it;
}

}  // namespace

std::string next_project_comment_id(const std::vector<ProjectReviewComment>& home, const std::string& time_text) {
    // The count alone repeats after a delete, and the clock repeats within a
    // millisecond: together they can name a comment that is still there, and a
    // delete by that id would then remove both.
    const auto taken = [&](const std::string& id) {
        return std::any_of(home.begin(), home.end(), [&](const ProjectReviewComment& c) { return c.id == id; });
    };
    // Counts up from size + 1 until an id is free. With time text "1700" and a home holding
    // comment-1700-1 and comment-1700-3, n starts at 3, which is taken, and the result is
    // comment-1700-4. The loop ends after at most size + 1 tries, because the home cannot hold
    // that many different ids.
    for (std::size_t n = home.size() + 1;; ++n) {
        auto id = "comment-" + time_text + "-" + std::to_string(n);
        if (!taken(id)) return id;
    }
}

// Builds the JSON by hand, one bucket to a line, in the order given. No buckets at all still gives
// a valid document with an empty "workspaces" array.
std::string comments_document_text(const std::vector<WorkspaceCommentBucket>& buckets) {
    std::string text = "{\n  \"version\": 2,\n  \"workspaces\": [\n";
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        // An empty name is written as "main", which is also what the reader assumes when the key
        // is absent.
        text += "    {\"workspace\":\"" +
                project_json_escape(buckets[i].workspace.empty() ? "main" : buckets[i].workspace) + "\",\"comments\":[";
        for (std::size_t j = 0; j < buckets[i].comments.size(); ++j) {
            if (j > 0) text += ',';
            write_review_comment(text, buckets[i].comments[j]);
        }
        text += "]}";
        if (i + 1 < buckets.size()) text += ",\n";
    }
    text += "\n  ]\n}\n";
    return text;
}

// Takes no lock itself: the functions below hold the document lock from this read until their
// write is done.
std::vector<WorkspaceCommentBucket> read_project_workspace_comments(const fs::path& project) {
    std::vector<WorkspaceCommentBucket> buckets;
    const auto text = read_workspace_record_file(project_comments_index_path(project));
    if (text.empty()) return buckets;
    const auto array = json_array_text(text, "workspaces");
    if (!array) return buckets;
    for (const auto& object : json_top_level_object_entries(*array)) {
        WorkspaceCommentBucket bucket;
        // Normalized on reading as well, so that the stored name compares equal to the keys made
        // by workspace_key.
        bucket.workspace = normalize_workspace_id(json_string(object, "workspace").value_or("main"));
        if (const auto comments = json_array_text(object, "comments")) {
            for (const auto& entry : json_top_level_object_entries(*comments)) {
                auto comment = read_review_comment(entry);
                // An entry without an id is left out here, and therefore disappears from the
                // document at the next write.
                if (!comment.id.empty()) bucket.comments.push_back(std::move(comment));
            }
        }
        buckets.push_back(std::move(bucket));
    }
    return buckets;
}

void write_project_workspace_comments(const fs::path& project, const std::vector<WorkspaceCommentBucket>& buckets) {
    write_workspace_text_file_atomically(project_comments_index_path(project), comments_document_text(buckets));
}

std::vector<ProjectReviewComment> list_project_workspace_comments(const fs::path& project, const std::string& workspace) {
    const auto root = absolute_normalized(project);
    const auto key = workspace_key(root, workspace);
    const auto lock = lock_project_documents(root);
    for (const auto& bucket : read_project_workspace_comments(root)) {
        if (bucket.workspace == key) return bucket.comments;
    }
    // A workspace that exists but has no bucket yet simply has no comments; an unknown workspace
    // has already thrown above.
    return {};
}

ProjectReviewComment add_project_workspace_comment(const fs::path& project, const std::string& workspace,
                                                   const ProjectReviewComment& comment) {
    const auto root = absolute_normalized(project);
    const auto key = workspace_key(root, workspace);
    const auto lock = lock_project_documents(root);
    auto buckets = read_project_workspace_comments(root);
    auto it = std::find_if(buckets.begin(), buckets.end(), [&](const WorkspaceCommentBucket& b) { return b.workspace == key; });
    if (it == buckets.end()) {
        // The bucket is created on the first comment. push_back invalidates the end iterator, so
        // the position is taken again afterwards.
        buckets.push_back({key, {}});
        it = std::prev(buckets.end());
    }
    ProjectReviewComment added;
    // A repeated mutation returns before the write and leaves the document as it is.
    if (auto earlier = prepared(it->comments, comment, added)) return *earlier;
    it->comments.push_back(added);
    write_project_workspace_comments(root, buckets);
    return added;
}

ProjectReviewComment resolve_project_workspace_comment(const fs::path& project, const std::string& workspace,
                                                       const std::string& comment_id, const std::string& resolved_by,
                                                       bool resolved) {
    const auto root = absolute_normalized(project);
    const auto key = workspace_key(root, workspace);
    const auto lock = lock_project_documents(root);
    auto buckets = read_project_workspace_comments(root);
    for (auto& bucket : buckets) {
        if (bucket.workspace != key) continue;
        for (auto& c : bucket.comments) {
            if (c.id != comment_id) continue;
            set_resolution(c, resolved_by, resolved);
            write_project_workspace_comments(root, buckets);
            return c;
        }
        // Only the first bucket with this key is searched, the same one that listing and adding
        // use.
        break;
    }
    throw std::runtime_error("workspace comment does not exist: " + comment_id);
}

void delete_project_workspace_comment(const fs::path& project, const std::string& workspace, const std::string& comment_id) {
    const auto root = absolute_normalized(project);
    const auto key = workspace_key(root, workspace);
    const auto lock = lock_project_documents(root);
    auto buckets = read_project_workspace_comments(root);
    for (auto& bucket : buckets) {
        if (bucket.workspace != key) continue;
        // Removes every comment with this id. When there is none, the break leads to the throw
        // below without a write; a bucket emptied by the delete stays in the document.
        if (std::erase_if(bucket.comments, [&](const ProjectReviewComment& c) { return c.id == comment_id; }) == 0) break;
        write_project_workspace_comments(root, buckets);
        return;
    }
    throw std::runtime_error("workspace comment does not exist: " + comment_id);
}

ProjectReview add_project_review_comment(const fs::path& project, const std::string& review_id,
                                         const ProjectReviewComment& comment) {
    const auto root = absolute_normalized(project);
    const auto lock = lock_project_documents(root);
    auto reviews = read_project_reviews(root);
    auto& review = review_in(reviews, review_id);
    ProjectReviewComment added;
    // A repeat returns the review as stored, with updated_at unchanged and nothing written.
    if (prepared(review.comments, comment, added)) return review;
    review.comments.push_back(added);
    review.updated_at = project_comment_time_text();
    write_project_reviews(root, reviews);
    return review;
}

ProjectReview resolve_project_review_comment(const fs::path& project, const std::string& review_id,
                                             const std::string& comment_id, const std::string& resolved_by, bool resolved) {
    const auto root = absolute_normalized(project);
    const auto lock = lock_project_documents(root);
    auto reviews = read_project_reviews(root);
    auto& review = review_in(reviews, review_id);
    const auto it = std::find_if(review.comments.begin(), review.comments.end(),
                                 [&](const ProjectReviewComment& c) { return c.id == comment_id; });
    if (it == review.comments.end()) throw std::runtime_error("review comment does not exist: " + comment_id);
    set_resolution(*it, resolved_by, resolved);
    // Moves forward even when the comment was already in the requested state, since the document
    // is rewritten either way.
    review.updated_at = project_comment_time_text();
    write_project_reviews(root, reviews);
    return review;
}

ProjectReview delete_project_review_comment(const fs::path& project, const std::string& review_id,
                                            const std::string& comment_id) {
    const auto root = absolute_normalized(project);
    const auto lock = lock_project_documents(root);
    auto reviews = read_project_reviews(root);
    auto& review = review_in(reviews, review_id);
    // The throw comes before the time is touched or the reviews are written, so a wrong id changes
    // nothing on disk.
    if (std::erase_if(review.comments, [&](const ProjectReviewComment& c) { return c.id == comment_id; }) == 0) {
        throw std::runtime_error("review comment does not exist: " + comment_id);
    }
    review.updated_at = project_comment_time_text();
    write_project_reviews(root, reviews);
    return review;
}

}  // namespace tovel
