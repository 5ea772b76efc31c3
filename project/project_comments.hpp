// Comments on workspaces ("Workspaces/comments.json") and on reviews.
#pragma once

#include "project/project_reviews.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tovel {

struct WorkspaceCommentBucket {
    std::string workspace;  // a normalised workspace id
    std::vector<ProjectReviewComment> comments;
};

// "comment-<time text>-<n>", n the home's count plus one, or the next free n
// when that id is already in the home.
[[nodiscard]] std::string next_project_comment_id(const std::vector<ProjectReviewComment>& home,
                                                  const std::string& time_text);

[[nodiscard]] std::vector<ProjectReviewComment> list_project_workspace_comments(const std::filesystem::path& project,
                                                                               const std::string& workspace);
ProjectReviewComment add_project_workspace_comment(const std::filesystem::path& project, const std::string& workspace,
                                                   const ProjectReviewComment& comment);
ProjectReviewComment resolve_project_workspace_comment(const std::filesystem::path& project, const std::string& workspace,
                                                       const std::string& comment_id, const std::string& resolved_by,
                                                       bool resolved);
void delete_project_workspace_comment(const std::filesystem::path& project, const std::string& workspace,
                                      const std::string& comment_id);
ProjectReview add_project_review_comment(const std::filesystem::path& project, const std::string& review_id,
                                         const ProjectReviewComment& comment);
ProjectReview resolve_project_review_comment(const std::filesystem::path& project, const std::string& review_id,
                                             const std::string& comment_id, const std::string& resolved_by, bool resolved);
ProjectReview delete_project_review_comment(const std::filesystem::path& project, const std::string& review_id,
                                            const std::string& comment_id);

[[nodiscard]] std::vector<WorkspaceCommentBucket> read_project_workspace_comments(const std::filesystem::path& project);
void write_project_workspace_comments(const std::filesystem::path& project,
                                      const std::vector<WorkspaceCommentBucket>& buckets);
[[nodiscard]] std::string comments_document_text(const std::vector<WorkspaceCommentBucket>& buckets);

}  // namespace tovel
