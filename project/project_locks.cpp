#include "project/project_locks.hpp"

#include "project/project.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>

namespace tovel {
namespace {

std::mutex& mutex_for(const std::string& key) {
    static auto* table_mutex = new std::mutex;
    static auto* table = new std::map<std::string, std::mutex>;
    std::lock_guard lock(*table_mutex);
    return (*table)[key];
}

}  // namespace

ProjectFileLock::ProjectFileLock(const std::string& key, const std::filesystem::path& lock_file)
    : mutex_(mutex_for(key + "\n" + lock_file.string())) {
    std::error_code ec;
    std::filesystem::create_directories(lock_file.parent_path(), ec);
    fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("could not open lock file: " + lock_file.string());
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            throw std::runtime_error("could not lock " + lock_file.string());
        }
    }
}

ProjectFileLock::~ProjectFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

ProjectFileLock lock_project_documents(const std::filesystem::path& project) {
    const auto root = absolute_normalized(project);
    return ProjectFileLock(root.string(), root / "Workspaces" / ".lock");
}

}  // namespace tovel
