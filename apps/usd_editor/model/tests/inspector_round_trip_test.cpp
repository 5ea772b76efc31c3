// The stage inspector's report of the bundled sample, as the editor reads it:
// it decodes, normalises, encodes and decodes again to the same record.

#include <gtest/gtest.h>

#include <filesystem>

#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {
namespace {

// Whether an asset carried its bounds keys is not a key of its own: an
// encoded asset always writes both, so the flag is left out of the comparison.
StageInspection without_bounds_flags(StageInspection stage) {
    for (auto& asset : stage.assets) asset.hasBoundsMetadata = true;
    return stage;
}

TEST(InspectorReportRoundTrip, SampleReportSurvivesNormalisingAndEncoding) {
    TemporaryFolder folder;
    const auto project = folder.path() / "Garden.tovelproject";
    std::filesystem::copy(TOVEL_EDITOR_SAMPLE, project, std::filesystem::copy_options::recursive);
    const std::string report =
        runProcess(TOVEL_EDITOR_INSPECTOR, {(project / "Scenes" / "Main.usda").string()}, "", false);

    const StageInspection decoded = decode_record<StageInspection>(report);
    ASSERT_FALSE(decoded.rootPrims.empty());
    ASSERT_FALSE(decoded.assets.empty());
    const StageInspection normalised = normalizedAuthoringStage(decoded);
    const StageInspection again = decode_record<StageInspection>(encode_record(normalised));
    EXPECT_EQ(without_bounds_flags(again), without_bounds_flags(normalised));
    // Normalising what is already normal changes nothing.
    EXPECT_EQ(without_bounds_flags(normalizedAuthoringStage(again)), without_bounds_flags(normalised));
}

}  // namespace
}  // namespace tovel::editor
