#include "server/stage_reports.hpp"

#include "tools/usd_inspector/inspector/stage_report.hpp"

#include <exception>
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

std::optional<std::string> StageReports::kept(const std::string& session_key, std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    const auto found = reports_.find(session_key);
    if (found != reports_.end() && found->second.first == revision) return found->second.second;
    return std::nullopt;
}

std::optional<std::string> StageReports::report(const std::string& session_key, std::uint64_t revision,
                                                const std::filesystem::path& scene, std::string& failure) {
    if (auto text = kept(session_key, revision)) return text;
    std::lock_guard making(report_making());
    // Another caller may have made it while this one waited.
    if (auto text = kept(session_key, revision)) return text;
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream timing;
    PhaseTimer timer(false, timing);
    int status = 1;
    try {
        // Override fields at their defaults are left out: the editor reads
        // a missing one as its default, and on a stage of empty transforms
        // they are a third of the reply.
        status = run_stage_report(StageReportInput{scene.string(), "", true, false, OverrideDefaults::left_out}, timer,
                                  out, err);
    } catch (const std::exception& error) {
        err << error.what();
    }
    std::string text = out.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (status != 0 || text.empty() || text.front() != '{') {
        failure = err.str().empty() ? std::string("the stage does not open: ") + scene.string() : err.str();
        while (!failure.empty() && failure.back() == '\n') failure.pop_back();
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    reports_[session_key] = {revision, text};
    return text;
}

}  // namespace tovel::server
