#pragma once

// The scratch checkouts a process makes for history work (commits of
// "main", metadata reads, remote bootstraps, workspace commits and restores,
// history previews) live under the project's own ignored folder,
// workspace_checkout_base(project), and carry the process's
// workspace_process_token() ("<pid>-<nanoseconds>") in their names.
//
// A long-running program removes its own when it ends (every exit path it
// controls), and removes those of processes that no longer run when it
// starts: a process killed outright cannot clean up after itself. Nothing
// else under the folder is touched (named workspace checkouts and the shared
// store stay).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tovel {

// The process token in the name of a scratch folder directly under the
// checkout base, or empty when the name is no scratch folder's (a named
// workspace's checkout, the shared store).
[[nodiscard]] std::string scratch_checkout_token(const std::string& name);

// Removes this process's scratch entries under the project; returns how many.
std::size_t remove_own_scratch_checkouts(const std::filesystem::path& project);

// Removes the scratch entries of processes that no longer run (a pid that
// is gone, or this process's pid with another token: a run before this one
// in the same pid space); returns how many. Entries of running processes stay.
std::size_t remove_stale_scratch_checkouts(const std::filesystem::path& project);

// Removes this process's scratch entries of every project given when it
// goes out of scope, however the scope is left.
class OwnScratchCheckoutsCleanup {
public:
    explicit OwnScratchCheckoutsCleanup(std::vector<std::filesystem::path> projects) : projects_(std::move(projects)) {}
    ~OwnScratchCheckoutsCleanup();
    OwnScratchCheckoutsCleanup(const OwnScratchCheckoutsCleanup&) = delete;
    OwnScratchCheckoutsCleanup& operator=(const OwnScratchCheckoutsCleanup&) = delete;

private:
    std::vector<std::filesystem::path> projects_;
};

}  // namespace tovel
