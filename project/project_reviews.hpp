// Reviews of one workspace into its parent, and the comment record that
// reviews and workspaces share, kept in "Workspaces/reviews.json".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// Optional details of the running program a comment was made in. Missing values are empty strings
// or zero, so a stored zero revision or tick cannot be told from an absent one.
struct ProjectCommentRuntimeContext {
    std::string capsule_key;
    std::string deep_link;
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string build_id;
    std::string platform;
    std::uint64_t revision = 0;
    std::uint64_t tick = 0;
    std::string frame_key;

    friend bool operator==(const ProjectCommentRuntimeContext&, const ProjectCommentRuntimeContext&) = default;
};

// One comment, used for reviews and workspaces alike. Text members are empty when unset, and the
// three points are left out of the JSON when they hold no value.
struct ProjectReviewComment {
    std::uint32_t schema_version = 2;
    std::string id;
    std::string client_mutation_id;
    std::string parent_id;
    std::string author;
    std::string body;
    // Empty in a new object, but written as "summary", which is also what reading gives when the
    // key is missing.
    std::string anchor_kind;
    std::string anchor_path;
    std::string scene_uri;
    std::string anchor_entity_id;
    std::optional<std::array<double, 3>> anchor_world_position;
    std::optional<std::array<double, 3>> anchor_local_position;
    std::optional<std::array<double, 3>> anchor_surface_normal;
    ProjectCommentRuntimeContext runtime_context;
    std::string source_head_key;
    std::string created_at;
    bool resolved = false;
    std::string resolved_by;
    std::string resolved_at;

    friend bool operator==(const ProjectReviewComment&, const ProjectReviewComment&) = default;
};

// One reviewer's verdict, tied to ProjectReview::reviewer_ids by profile_id.
struct ProjectReviewReviewer {
    std::string profile_id;
    std::string state;  // "pending", "approved" or "changesRequested"
    std::string updated_at;

    friend bool operator==(const ProjectReviewReviewer&, const ProjectReviewReviewer&) = default;
};

// The stamps are millisecond counts kept as text, and the two head keys describe the workspaces at
// creation or, once refreshed, at the merge.
struct ProjectReview {
    std::string id;
    std::string title;
    std::string description;
    std::string source_workspace;
    std::string target_workspace;
    std::string base_head_key;
    std::string source_head_key;
    std::string status;
    std::string author;
    std::string created_at;
    std::string updated_at;
    // Decides who the reviewers are; the entries in reviewers follow this list when a review is
    // read.
    std::vector<std::string> reviewer_ids;
    std::vector<ProjectReviewReviewer> reviewers;
    std::vector<ProjectReviewComment> comments;

    friend bool operator==(const ProjectReview&, const ProjectReview&) = default;
};

// Milliseconds since 1970 as decimal text.
[[nodiscard]] std::string project_comment_time_text();
// Missing members get defaults, so the caller has to check for an empty id itself.
[[nodiscard]] ProjectReviewComment read_review_comment(std::string_view object);
// Appends one JSON object to out, without a separator before or after it.
void write_review_comment(std::string& out, const ProjectReviewComment& comment);

// Sorted with the latest update first, unlike read_project_reviews.
[[nodiscard]] std::vector<ProjectReview> list_project_reviews(const std::filesystem::path& project);
[[nodiscard]] std::optional<ProjectReview> find_project_review(const std::filesystem::path& project, const std::string& id);
// The source must be an existing, unarchived workspace other than main; failures throw
// std::runtime_error. Returns the stored review, including its generated id.
ProjectReview create_project_review(const std::filesystem::path& project, const std::string& source,
                                    const std::string& title, const std::string& description, const std::string& author,
                                    const std::vector<std::string>& reviewer_ids);
// Throws std::runtime_error for an unknown status or review.
ProjectReview update_project_review_status(const std::filesystem::path& project, const std::string& id,
                                           const std::string& status);
// Adds the reviewer if needed and may change the review's status as well.
ProjectReview update_project_review_reviewer_state(const std::filesystem::path& project, const std::string& id,
                                                   const std::string& reviewer, const std::string& state);

// The document in file order, and its writer; callers hold the project's
// document lock around a read, change and write.
[[nodiscard]] std::vector<ProjectReview> read_project_reviews(const std::filesystem::path& project);
// Overwrites the document with exactly these reviews.
void write_project_reviews(const std::filesystem::path& project, const std::vector<ProjectReview>& reviews);
[[nodiscard]] std::string reviews_document_text(const std::vector<ProjectReview>& reviews);
// Drops empty strings and later duplicates, keeping the order.
[[nodiscard]] std::vector<std::string> unique_non_empty_strings(const std::vector<std::string>& strings);

}  // namespace tovel
