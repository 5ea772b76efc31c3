#include "server/stage_reports.hpp"

#include "server/http_entity_tag.hpp"
#include "server/http_reply.hpp"
#include "tools/usd_inspector/inspector/stage_report.hpp"

#include <cstdio>
#include <exception>
#include <random>
#include <sstream>

namespace tovel::server {

namespace {

// One report at a time in the whole process, whichever server asks: the
// stage readers share process-wide state.
std::mutex& report_making() {
    static std::mutex making;
    return making;
}

std::string random_epoch() {
    std::random_device random;
    const std::uint64_t value = (std::uint64_t{random()} << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string envelope_start(std::uint64_t revision) {
    std::string out = "{";
    append_json_field(out, "revision", revision);
    return out;
}

}  // namespace

StageReports::StageReports() : epoch_(random_epoch()) {}

std::shared_ptr<const StageBody> StageReports::kept(const std::string& session_key, std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session_key);
    if (found != sessions_.end() && found->second.body && found->second.body_revision == revision) {
        return found->second.body;
    }
    return nullptr;
}

std::shared_ptr<const StageReportParts> StageReports::kept_parts(const std::string& session_key,
                                                                 std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session_key);
    if (found == sessions_.end()) return nullptr;
    for (const KeptParts& kept : found->second.parts) {
        if (kept.revision == revision) return kept.parts;
    }
    return nullptr;
}

std::shared_ptr<const StageReportParts> StageReports::parts(const std::string& session_key, std::uint64_t revision,
                                                            const std::filesystem::path& scene,
                                                            std::string& failure) {
    if (auto made = kept_parts(session_key, revision)) return made;
    std::lock_guard making(report_making());
    // Another caller may have made it while this one waited.
    if (auto made = kept_parts(session_key, revision)) return made;
    std::ostringstream err;
    std::ostringstream timing;
    PhaseTimer timer(false, timing);
    std::shared_ptr<StageReportBase> base;
    {
        std::lock_guard lock(mutex_);
        Session& session = sessions_[session_key];
        if (!session.base) session.base = make_stage_report_base();
        base = session.base;
    }
    std::shared_ptr<const StageReportParts> made;
    try {
        // Override fields at their defaults are left out: the editor reads
        // a missing one as its default, and on a stage of empty transforms
        // they are a third of the reply.
        // Made one at a time (report_making), so the base has one user.
        made = stage_report_parts(StageReportInput{scene.string(), "", true, false, OverrideDefaults::left_out},
                                  timer, err, base.get());
    } catch (const std::exception& error) {
        err << error.what();
    }
    if (!made) {
        failure = err.str().empty() ? std::string("the stage does not open: ") + scene.string() : err.str();
        while (!failure.empty() && failure.back() == '\n') failure.pop_back();
        return nullptr;
    }
    // The report shares every text alike with the one before it (the
    // session's base held that one), so keeping a few costs little more
    // than keeping one.
    std::shared_ptr<const StageReportParts> kept = std::move(made);
    std::lock_guard lock(mutex_);
    Session& session = sessions_[session_key];
    auto at = session.parts.begin();
    while (at != session.parts.end() && at->revision < revision) ++at;
    session.parts.insert(at, KeptParts{revision, kept});
    while (session.parts.size() > kKeptRevisions) session.parts.pop_front();
    // A body older than the newest report is never asked for again: a
    // request reads the current revision first and asks for that one.
    if (session.body && session.body_revision < session.parts.back().revision) session.body.reset();
    return kept;
}

std::shared_ptr<const StageBody> StageReports::report(const std::string& session_key, std::uint64_t revision,
                                                      const std::filesystem::path& scene, std::string& failure) {
    if (auto made = kept(session_key, revision)) return made;
    const std::shared_ptr<const StageReportParts> parts = this->parts(session_key, revision, scene, failure);
    if (!parts) return nullptr;
    auto made = std::make_shared<StageBody>();
    std::string& body = made->body;
    body = envelope_start(revision);
    body += ",\"stage\":";
    body += stage_report_text(*parts);
    body += '}';
    made->tag = body_entity_tag(body);
    std::lock_guard lock(mutex_);
    Session& session = sessions_[session_key];
    if (!session.body || session.body_revision <= revision) {
        session.body_revision = revision;
        session.body = made;
    }
    return made;
}

std::shared_ptr<const StageBody> StageReports::delta(const std::string& session_key, std::uint64_t revision,
                                                     std::uint64_t since, const std::filesystem::path& scene,
                                                     std::string& failure, bool children_as_held) {
    if (since > revision) return nullptr;
    const std::shared_ptr<const StageReportParts> base = kept_parts(session_key, since);
    if (!base) return nullptr;
    const std::shared_ptr<const StageReportParts> now = parts(session_key, revision, scene, failure);
    if (!now) return nullptr;
    auto made = std::make_shared<StageBody>();
    std::string& body = made->body;
    body = envelope_start(revision);
    body += ',';
    append_json_field(body, "since", since);
    body += ",\"stageDelta\":";
    body += stage_report_delta(*base, *now, children_as_held);
    body += '}';
    return made;
}

}  // namespace tovel::server
