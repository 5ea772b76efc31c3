// Serialises work on one project's shared files across threads and processes.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace tovel {

// Holds the in-process mutex named by `key` and an flock on `lock_file`
// (created when missing) for its lifetime. The mutexes are process-wide and
// never destroyed, so a detached thread still running at exit never touches a
// destroyed one.
class ProjectFileLock {
public:
    ProjectFileLock(const std::string& key, const std::filesystem::path& lock_file);
    ~ProjectFileLock();
    ProjectFileLock(const ProjectFileLock&) = delete;
    ProjectFileLock& operator=(const ProjectFileLock&) = delete;

private:
    std::unique_lock<std::mutex> mutex_;
    int fd_ = -1;
};

// The lock of a project's JSON records (workspaces.json, reviews.json,
// comments.json): "Workspaces/.lock".
[[nodiscard]] ProjectFileLock lock_project_documents(const std::filesystem::path& project);

}  // namespace tovel
