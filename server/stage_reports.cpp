#include "server/stage_reports.hpp"

#include "server/http_entity_tag.hpp"
#include "server/http_reply.hpp"
#include "tools/usd_inspector/inspector/stage_report.hpp"

#include <exception>
#include <optional>
#include <sstream>

namespace tovel::server {

namespace {

// One report at a time in the whole process, whichever server asks: the
// stage readers share process-wide state.
std::mutex& report_making() {
    static std::mutex making;
    return making;
}

}  // namespace

std::shared_ptr<const StageBody> StageReports::kept(const std::string& session_key, std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    const auto found = reports_.find(session_key);
    if (found != reports_.end() && found->second.first == revision) return found->second.second;
    return nullptr;
}

std::shared_ptr<const StageBody> StageReports::report(const std::string& session_key, std::uint64_t revision,
                                                      const std::filesystem::path& scene, std::string& failure) {
    if (auto made = kept(session_key, revision)) return made;
    std::lock_guard making(report_making());
    // Another caller may have made it while this one waited.
    if (auto made = kept(session_key, revision)) return made;
    std::ostringstream err;
    std::ostringstream timing;
    PhaseTimer timer(false, timing);
    std::optional<std::string> record;
    try {
        // Override fields at their defaults are left out: the editor reads
        // a missing one as its default, and on a stage of empty transforms
        // they are a third of the reply.
        record = stage_report_record(StageReportInput{scene.string(), "", true, false, OverrideDefaults::left_out},
                                     timer, err);
    } catch (const std::exception& error) {
        err << error.what();
    }
    if (!record || record->empty() || record->front() != '{') {
        failure = err.str().empty() ? std::string("the stage does not open: ") + scene.string() : err.str();
        while (!failure.empty() && failure.back() == '\n') failure.pop_back();
        return nullptr;
    }
    auto made = std::make_shared<StageBody>();
    std::string& body = made->body;
    body.reserve(record->size() + 48);
    body += '{';
    append_json_field(body, "revision", revision);
    body += ",\"stage\":";
    body += *record;
    body += '}';
    record.reset();
    made->tag = body_entity_tag(body);
    std::lock_guard lock(mutex_);
    reports_[session_key] = {revision, made};
    return made;
}

}  // namespace tovel::server
