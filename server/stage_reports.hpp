#pragma once

// Stage bodies by scene session and revision: a revision's stage never
// changes, so its "/api/stage" body and that body's entity tag are made
// once per revision and shared by every reply that names them. Only the
// newest revision's body of each session is kept, and the reports of its
// last few revisions in pieces: a client holding one of those is answered
// with what changed since. One per server: a session key names a scene by
// its path, and two servers over the same folder count their revisions
// apart, so a shared table would hand one server the other's stage.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "tools/usd_inspector/inspector/stage_report.hpp"
#include "tools/usd_inspector/inspector/stage_report_parts.hpp"

namespace tovel::server {

// The "/api/stage" body of one revision: {"revision":…,"stage":<report>},
// and the entity tag of exactly those bytes.
struct StageBody {
    std::string body;
    std::string tag;
};

class StageReports {
public:
    // How many revisions of a session a delta can start from.
    static constexpr std::size_t kKeptRevisions = 3;

    StageReports();

    // Names this run of the server: revisions count from 1 again in the
    // next, so a client names the run its stage came from beside the
    // revision it asks a delta from (sent as the Tovel-Stage-Epoch header).
    [[nodiscard]] const std::string& epoch() const { return epoch_; }

    // The body of `scene` for `session_key` at `revision`, made by the
    // caller's thread when it is not kept yet; null when the stage does not
    // open (with the failure text in `failure`). Shared, not copied: a
    // stage of real size is tens of megabytes.
    [[nodiscard]] std::shared_ptr<const StageBody> report(const std::string& session_key, std::uint64_t revision,
                                                          const std::filesystem::path& scene, std::string& failure);

    // {"revision":…,"since":…,"stageDelta":<delta>} (see
    // stage_report_parts.hpp): the stage at `revision` told from the one at
    // `since`, without an entity tag. Null with `failure` empty when the
    // report at `since` is not kept (the caller answers whole), or when
    // `since` comes after `revision`; null with `failure` set as report.
    // `children_as_held`: the client reads nodes told with their children as
    // held (stage_report_delta).
    [[nodiscard]] std::shared_ptr<const StageBody> delta(const std::string& session_key, std::uint64_t revision,
                                                         std::uint64_t since, const std::filesystem::path& scene,
                                                         std::string& failure, bool children_as_held = false);

private:
    struct KeptParts {
        std::uint64_t revision = 0;
        std::shared_ptr<const StageReportParts> parts;
    };
    struct Session {
        std::uint64_t body_revision = 0;
        std::shared_ptr<const StageBody> body;
        std::deque<KeptParts> parts;  // oldest first
        // What the newest report was made from: the next one reads again
        // only what the edits since reached.
        std::shared_ptr<StageReportBase> base;
    };

    [[nodiscard]] std::shared_ptr<const StageBody> kept(const std::string& session_key, std::uint64_t revision);
    [[nodiscard]] std::shared_ptr<const StageReportParts> kept_parts(const std::string& session_key,
                                                                     std::uint64_t revision);
    // The report at `revision`, kept or made (then kept; it shares the texts
    // it has in common with the session's report before it).
    [[nodiscard]] std::shared_ptr<const StageReportParts> parts(const std::string& session_key,
                                                                std::uint64_t revision,
                                                                const std::filesystem::path& scene,
                                                                std::string& failure);

    const std::string epoch_;
    std::mutex mutex_;
    std::unordered_map<std::string, Session> sessions_;
};

}  // namespace tovel::server
