#pragma once

// Files that appear in or vanish from served project folders by any hand: a
// person's modelling program saving into Assets/, a copy made in a file
// manager, a file deleted in a shell. Nothing else tells the server of them
// (its own operations announce what they write), so its listing of the
// project would change unseen by the editors showing it.
//
// One thread reads the kernel's inotify events of every listed folder of
// each watched project (folders made later are watched as they appear).
// Files the listing leaves out (hidden names, the reserved folders, the
// manifest) and write temporaries are not reported. The events of one save
// (a temporary written, then renamed) come in a burst; a report waits for a
// short quiet after the last event, then names each file whose presence
// changed since the last report, and each listed file written again (in
// place or renamed over), once. The server's own writes are reported too:
// the listener tells them apart.
//
// The listener runs on the watch's thread; it must not call watch() or
// stop() of the same watch.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/base/file_descriptor.hpp"

namespace tovel::server {

class ProjectFolderWatch {
public:
    // Project-relative paths ("/"-separated), sorted.
    struct Changes {
        std::vector<std::string> listed;     // files that appeared or vanished
        std::vector<std::string> rewritten;  // files there before and after, written meanwhile
    };
    // `root` as given to watch().
    using Listener = std::function<void(const std::filesystem::path& root, const Changes& changes)>;

    // Throws std::runtime_error when the kernel gives no inotify instance.
    explicit ProjectFolderWatch(Listener listener);
    // Stops the thread first.
    ~ProjectFolderWatch();
    ProjectFolderWatch(const ProjectFolderWatch&) = delete;
    ProjectFolderWatch& operator=(const ProjectFolderWatch&) = delete;

    // Watches the project folder `root` from now on: its files now are the
    // ones the first report is measured against. A folder that cannot be
    // watched (the kernel's limit of watches reached, say) is named in one
    // standard-error line and left unwatched.
    void watch(const std::filesystem::path& root);
    // Ends the thread; no report comes after it returns. Idempotent.
    void stop();

private:
    struct Folder {
        std::filesystem::path root;
        std::string relative;  // "" for the root itself, else "Assets/Models"
    };
    struct Project {
        std::set<std::string> listed;   // what the last report left
        std::set<std::string> touched;  // named by events since
        std::set<std::string> written;  // of those, the ones written
    };

    void run();
    // Each of these holds mutex_.
    void watchTree(const std::filesystem::path& root, const std::string& relative);
    void unwatchTree(const std::filesystem::path& root, const std::string& relative);
    void take(const char* buffer, long length);
    std::vector<std::pair<std::filesystem::path, Changes>> settle();

    Listener listener_;
    UniqueFd inotify_;
    UniqueFd wake_;  // an eventfd: stop() writes it
    std::mutex mutex_;
    std::map<int, Folder> folders_;  // by watch descriptor
    std::map<std::filesystem::path, Project> projects_;
    std::thread thread_;
};

}  // namespace tovel::server
