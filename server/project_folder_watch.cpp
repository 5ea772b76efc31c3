#include "server/project_folder_watch.hpp"

#include "libs/base/project_file_listing.hpp"
#include "libs/base/write_temporaries.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tovel::server {

namespace fs = std::filesystem;

namespace {

// How long the events must stay away before a report: one save's rename
// follows its write within microseconds, a copy of a large file's blocks
// within milliseconds.
constexpr int kQuietMilliseconds = 150;

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR;

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

ProjectFolderWatch::ProjectFolderWatch(Listener listener)
    : listener_(std::move(listener)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (inotify_.get() < 0 || wake_.get() < 0) {
        throw std::runtime_error(std::string("could not watch project folders: ") + std::strerror(errno));
    }
    thread_ = std::thread([this] { run(); });
}

ProjectFolderWatch::~ProjectFolderWatch() { stop(); }

void ProjectFolderWatch::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

void ProjectFolderWatch::watch(const fs::path& root) {
    std::lock_guard lock(mutex_);
    Project& project = projects_[root];
    // The watches first: a file saved between the listing and them would be
    // seen by neither.
    watchTree(root, "");
    for (std::string& file : list_project_files(root)) project.listed.insert(std::move(file));
}

void ProjectFolderWatch::watchTree(const fs::path& root, const std::string& relative) {
    const fs::path folder = relative.empty() ? root : root / relative;
    // A folder inside is watched only as itself: one swapped for a link
    // since it was seen must not have the folder it points at watched. (The
    // root is as the catalogue names it, which may be through a link.)
    const std::uint32_t events = relative.empty() ? kFolderEvents : kFolderEvents | IN_DONT_FOLLOW;
    const int descriptor = inotify_add_watch(inotify_.get(), folder.c_str(), events);
    if (descriptor < 0) {
        std::fprintf(stderr, "tovel_project_server: cannot watch %s: %s\n", folder.c_str(), std::strerror(errno));
        return;
    }
    folders_[descriptor] = Folder{root, relative};
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (!entry->is_directory(error) || entry->is_symlink(error)) continue;
        const std::string child = joined(relative, entry->path().filename().string());
        if (!project_listing_excludes(child + "/")) watchTree(root, child);
    }
}

void ProjectFolderWatch::unwatchTree(const fs::path& root, const std::string& relative) {
    for (const auto& [descriptor, folder] : folders_) {
        if (folder.root != root) continue;
        if (folder.relative == relative || folder.relative.starts_with(relative + "/")) {
            // Its IN_IGNORED, read later, drops the entry.
            (void)inotify_rm_watch(inotify_.get(), descriptor);
        }
    }
}

void ProjectFolderWatch::take(const char* buffer, long length) {
    for (long at = 0; at < length;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof event;
        at += static_cast<long>(sizeof event + event.len);
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            // Events were lost: every project is measured against its files
            // afresh, and its folders made meanwhile are watched (a folder
            // watched already keeps its descriptor).
            for (auto& [root, project] : projects_) {
                watchTree(root, "");
                project.touched.insert(project.listed.begin(), project.listed.end());
                for (std::string& file : list_project_files(root)) project.touched.insert(std::move(file));
            }
            continue;
        }
        const auto folder = folders_.find(event.wd);
        if (folder == folders_.end()) continue;
        if ((event.mask & IN_IGNORED) != 0) {
            folders_.erase(folder);
            continue;
        }
        if (event.len == 0) continue;
        const Folder where = folder->second;
        const std::string leaf(name);
        const std::string relative = joined(where.relative, leaf);
        if (is_write_temporary_name(leaf)) continue;
        if ((event.mask & IN_ISDIR) != 0) {
            if (project_listing_excludes(relative + "/")) continue;
            // A folder moved or made in: what it holds (made before its watch
            // was) is listed now, and it is watched from here on.
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                watchTree(where.root, relative);
                for (const std::string& file : list_project_files(where.root / relative)) {
                    projects_[where.root].touched.insert(joined(relative, file));
                }
            }
            if ((event.mask & IN_MOVED_FROM) != 0) {
                // Its files went with it: every listed one under it is looked at.
                Project& project = projects_[where.root];
                for (const std::string& file : project.listed) {
                    if (file.starts_with(relative + "/")) project.touched.insert(file);
                }
                // Moved out of the project, its folders must not stay watched
                // there; moved within, the move's other half watches it anew.
                unwatchTree(where.root, relative);
            }
            continue;
        }
        if (project_listing_excludes(relative)) continue;
        Project& project = projects_[where.root];
        project.touched.insert(relative);
        if ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) project.written.insert(relative);
    }
}

std::vector<std::pair<fs::path, ProjectFolderWatch::Changes>> ProjectFolderWatch::settle() {
    std::vector<std::pair<fs::path, Changes>> reports;
    for (auto& [root, project] : projects_) {
        Changes changes;
        for (const std::string& file : project.touched) {
            // As the listing counts it: a link to a file outside is not there.
            const bool there = project_lists_file(root, file);
            const bool was = project.listed.count(file) != 0;
            if (there == was) {
                if (there && project.written.count(file) != 0) changes.rewritten.push_back(file);
                continue;
            }
            if (there) {
                project.listed.insert(file);
            } else {
                project.listed.erase(file);
            }
            changes.listed.push_back(file);
        }
        project.touched.clear();
        project.written.clear();
        if (!changes.listed.empty() || !changes.rewritten.empty()) reports.emplace_back(root, std::move(changes));
    }
    return reports;
}

void ProjectFolderWatch::run() {
    // Big enough for many events at once; each is aligned for inotify_event.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    bool pending = false;
    for (;;) {
        std::array<pollfd, 2> waits{pollfd{inotify_.get(), POLLIN, 0}, pollfd{wake_.get(), POLLIN, 0}};
        const int ready = ::poll(waits.data(), waits.size(), pending ? kQuietMilliseconds : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (waits[1].revents & POLLIN) != 0) return;
        if (ready == 0) {
            std::vector<std::pair<fs::path, Changes>> reports;
            {
                std::lock_guard lock(mutex_);
                reports = settle();
            }
            pending = false;
            for (const auto& [root, changed] : reports) listener_(root, changed);
            continue;
        }
        std::lock_guard lock(mutex_);
        for (;;) {
            const long length = ::read(inotify_.get(), buffer.data(), buffer.size());
            if (length <= 0) break;
            take(buffer.data(), length);
        }
        pending = true;
    }
}

}  // namespace tovel::server
