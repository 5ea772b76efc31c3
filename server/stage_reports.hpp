#pragma once

// Stage reports by scene session and revision: a revision's stage never
// changes, so a report is made once per revision. Only the newest revision
// of each session is kept. One per server: a session key names a scene by
// its path, and two servers over the same folder count their revisions
// apart, so a shared table would hand one server the other's stage.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tovel::server {

class StageReports {
public:
    // The report of `scene` for `session_key` at `revision`, made by the
    // caller's thread when it is not kept yet; none when the stage does not
    // open (with the failure text in `failure`).
    [[nodiscard]] std::optional<std::string> report(const std::string& session_key, std::uint64_t revision,
                                                    const std::filesystem::path& scene, std::string& failure);

private:
    [[nodiscard]] std::optional<std::string> kept(const std::string& session_key, std::uint64_t revision);

    std::mutex mutex_;
    std::unordered_map<std::string, std::pair<std::uint64_t, std::string>> reports_;
};

}  // namespace tovel::server
