#pragma once

// Stage bodies by scene session and revision: a revision's stage never
// changes, so its "/api/stage" body and that body's entity tag are made
// once per revision and shared by every reply that names them. Only the
// newest revision of each session is kept. One per server: a session key
// names a scene by its path, and two servers over the same folder count
// their revisions apart, so a shared table would hand one server the
// other's stage.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace tovel::server {

// The "/api/stage" body of one revision: {"revision":…,"stage":<report>},
// and the entity tag of exactly those bytes.
struct StageBody {
    std::string body;
    std::string tag;
};

class StageReports {
public:
    // The body of `scene` for `session_key` at `revision`, made by the
    // caller's thread when it is not kept yet; null when the stage does not
    // open (with the failure text in `failure`). Shared, not copied: a
    // stage of real size is tens of megabytes.
    [[nodiscard]] std::shared_ptr<const StageBody> report(const std::string& session_key, std::uint64_t revision,
                                                          const std::filesystem::path& scene, std::string& failure);

private:
    [[nodiscard]] std::shared_ptr<const StageBody> kept(const std::string& session_key, std::uint64_t revision);

    std::mutex mutex_;
    std::unordered_map<std::string, std::pair<std::uint64_t, std::shared_ptr<const StageBody>>> reports_;
};

}  // namespace tovel::server
