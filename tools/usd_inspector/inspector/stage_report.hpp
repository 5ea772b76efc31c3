#pragma once

// The default run mode: one record describing the whole scene as the editor
// needs it to open a project. The record is assembled in memory and written
// only once it is complete, so a failure never leaves half a line behind.

#include "tools/usd_inspector/inspector/component_records.hpp"
#include "tools/usd_inspector/inspector/phase_timer.hpp"
#include "tools/usd_inspector/inspector/stage_report_parts.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace tovel {

struct StageReportInput {
    std::string scene_path;
    std::string active_layer;
    bool no_asset_cook = false;
    bool streaming_stage = false;
    OverrideDefaults override_defaults = OverrideDefaults::written;
};

// The record, one JSON object without a line end; none when the composed
// stage does not open (the failure line is written to `err`). Exceptions
// from loading propagate to the caller, which refuses. A caller that keeps
// the record takes it as it is made: a stage of real size makes one of
// tens of megabytes.
[[nodiscard]] std::optional<std::string> stage_report_record(const StageReportInput& input, PhaseTimer& timer,
                                                             std::ostream& err);

// What a report was made from, kept by a caller that reports one scene
// again and again (a server after each edit): with it, the next report reads
// again from the stage only the prims the layers' edits since reached, and
// the same record comes out for a fraction of the walk. Opaque here.
struct StageReportBase;
[[nodiscard]] std::shared_ptr<StageReportBase> make_stage_report_base();
// Whether the last report made with `base` was made from the changes.
[[nodiscard]] bool stage_report_made_from_changes(const StageReportBase& base);

// The record in pieces (see stage_report_parts.hpp), null when the stage
// does not open; stage_report_text gives what stage_report_record does. With
// `base`, made from the changes since the report it holds where those can be
// told (whole otherwise), sharing every text alike with that one, and `base`
// then holds this one. One caller at a time per base.
[[nodiscard]] std::shared_ptr<const StageReportParts> stage_report_parts(const StageReportInput& input,
                                                                         PhaseTimer& timer, std::ostream& err,
                                                                         StageReportBase* base = nullptr);

// Writes the record as one line (or the stage failure line) and returns the
// exit status: 0, or 1 when the composed stage does not open.
int run_stage_report(const StageReportInput& input, PhaseTimer& timer, std::ostream& out, std::ostream& err);

}  // namespace tovel
