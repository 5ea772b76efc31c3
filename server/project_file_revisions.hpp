#pragma once

// The revision of each served project's files, which "/api/project" reports
// and every accepted asset operation raises by one. Operations that change a
// project's files run one at a time per project, under its `Change`, so a
// revision names exactly one set of changes and free names are never taken
// twice by two operations at once.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tovel::server {

class ProjectFileRevisions {
    struct Entry {
        std::mutex changing;
        std::atomic<std::uint64_t> revision{0};  // written only under `changing`
    };

public:
    // Held while one operation changes a project's files.
    class Change {
    public:
        [[nodiscard]] std::uint64_t current() const { return entry_->revision.load(); }
        // Called once the files changed; returns the new revision.
        std::uint64_t raise() { return ++entry_->revision; }

    private:
        friend class ProjectFileRevisions;
        explicit Change(Entry& entry) : entry_(&entry), lock_(entry.changing) {}
        Entry* entry_;
        std::unique_lock<std::mutex> lock_;
    };

    // Waits for the project's other operation, if any. `project` is the
    // project's root as served.
    [[nodiscard]] Change begin(const std::string& project) { return Change(entry(project)); }

    // The revision now (a reader does not wait for an operation in flight).
    [[nodiscard]] std::uint64_t current(const std::string& project) {
        return entry(project).revision.load();
    }

private:
    Entry& entry(const std::string& project) {
        std::lock_guard lock(mutex_);
        auto& slot = entries_[project];
        if (!slot) slot = std::make_unique<Entry>();
        return *slot;
    }

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace tovel::server
