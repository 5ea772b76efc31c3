// The import status of one project asset: which upload applies, its label
// and percentage (halves away from zero; nothing for a progress that is not
// finite), and the cooked and preview fallbacks.

#include <gtest/gtest.h>

#include <cmath>

#include "apps/usd_editor/inspector/project_asset_status.hpp"

namespace tovel::editor {
namespace {

// Drives projectAssetImportStatus through two tables of hand-built input. The first pairs one
// uncooked Mesh asset with a single upload per case, so the upload alone decides the label, the
// detail and the active flag. The second passes no uploads, so the kind, the cooked flag and the
// pending preview decide. The asset's path and name are fixed to Models/rock.glb and rock.glb, and
// the uploads in the tables match or miss them on purpose.
ProjectAssetUploadItem upload(std::string path, std::string name, std::string phase, double progress,
                              std::string tone = "", bool active = true) {
    ProjectAssetUploadItem item;
    item.path = std::move(path);
    item.name = std::move(name);
    item.phase = std::move(phase);
    item.progress = progress;
    item.tone = std::move(tone);
    item.active = active;
    // Each detail expected in the first test starts with this message; the percentage, where there
    // is one, follows it.
    item.message = "Sending";
    return item;
}

// An empty cooked is a third state, not the same as false: a Mesh with true reads as cooked for
// the runtime, one with no value only as imported and available.
ProjectAssetItem asset(std::string kind, std::optional<bool> cooked) {
    ProjectAssetItem item;
    item.path = "Models/rock.glb";
    item.name = "rock.glb";
    item.kind = std::move(kind);
    item.cooked = cooked;
    return item;
}

TEST(ProjectAssetImportStatus, UploadsThatApply) {
    struct Case {
        ProjectAssetUploadItem upload;
        const char* label;
        // Null where the text is too long to spell out; the loop then checks its start, its end
        // and its length.
        const char* detail;
    };
    // 42.5 is a tie and goes up to 43. 0.4 rounds to 0 and is still printed, while a progress of
    // exactly 0 prints no percentage, and 150 is not capped. The tone "error" overrides the phase
    // in the label but keeps the percentage; the phases other than "uploading" show the message
    // alone, even at 100. The last upload's path differs from the asset's, and it applies by its
    // name.
    const Case cases[] = {
        {upload("Models/rock.glb", "x", "uploading", 42.5), "Uploading", "Sending 43%"},
        {upload("Models/rock.glb", "x", "uploading", 0.4), "Uploading", "Sending 0%"},
        {upload("Models/rock.glb", "x", "uploading", 0), "Uploading", "Sending"},
        {upload("Models/rock.glb", "x", "uploading", 150), "Uploading", "Sending 150%"},
        {upload("Models/rock.glb", "x", "uploading", std::nan("")), "Uploading", "Sending"},
        {upload("Models/rock.glb", "x", "uploading", INFINITY), "Uploading", "Sending"},
        {upload("Models/rock.glb", "x", "uploading", 1e300), "Uploading", nullptr},
        {upload("Models/rock.glb", "x", "uploading", 42, "error"), "Failed", "Sending 42%"},
        {upload("Models/rock.glb", "x", "processing", 100), "Cooking", "Sending"},
        {upload("Models/rock.glb", "x", "done", 100, "success", false), "Ready", "Sending"},
        {upload("Models/rock.glb", "x", "queued", 0), "Importing", "Sending"},
        {upload("__upload:7", "rock.glb", "uploading", 10), "Uploading", "Sending 10%"},
    };
    for (const Case& each : cases) {
        const ProjectAssetImportStatus status = projectAssetImportStatus(asset("Mesh", false), {each.upload}, false);
        EXPECT_EQ(status.label, each.label) << each.upload.progress;
        if (each.detail) {
            EXPECT_EQ(status.detail, each.detail) << each.upload.progress;
        } else {
            // 1e300 rounds to itself: written out in full, no overflow.
            EXPECT_EQ(status.detail.substr(0, 9), "Sending 1");
            EXPECT_EQ(status.detail.back(), '%');
            // 1e300 has 301 digits before the point; the final 1 is the percent sign.
            EXPECT_EQ(status.detail.size(), std::string("Sending ").size() + 301 + 1);
        }
        // Only the "done" case passes false here; the others take upload()'s default of true.
        EXPECT_EQ(status.active, each.upload.active);
    }
    // The same name under another ordinary path does not apply; the first applying upload wins.
    const auto other = projectAssetImportStatus(asset("Image", std::nullopt),
                                                {upload("Models/other.glb", "rock.glb", "uploading", 5)}, false);
    // Had the upload applied, its phase would have made this "Uploading".
    EXPECT_EQ(other.label, "Ready");
    const auto first = projectAssetImportStatus(
        asset("Image", std::nullopt),
        {upload("Models/rock.glb", "x", "processing", 1), upload("Models/rock.glb", "x", "uploading", 2)}, false);
    EXPECT_EQ(first.label, "Cooking");
}

TEST(ProjectAssetImportStatus, CookedAndPreviewFallbacks) {
    struct Case {
        ProjectAssetItem item;
        bool previewPending;
        ProjectAssetImportStatus status;
    };
    // The first two cases have the same flags, so the kind decides: a mesh without cooked data is
    // held back with a warning, an image is ready and only mentions its preview.
    const Case cases[] = {
        {asset("mesh", false), true,
         {"Waiting for cooked data", "The source asset is imported, but its runtime mesh is not ready yet.", 0, false,
          "warning"}},
        {asset("Image", false), true,
         {"Ready · Preview Updating", "The asset is available; its displayed preview is being refreshed.", 100, false,
          ""}},
        {asset("Mesh", true), false, {"Ready", "Imported and cooked for the runtime.", 100, false, ""}},
        {asset("Mesh", std::nullopt), false, {"Ready", "Imported and available.", 100, false, ""}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(projectAssetImportStatus(each.item, {}, each.previewPending), each.status) << each.item.kind;
    }
}

}  // namespace
}  // namespace tovel::editor
