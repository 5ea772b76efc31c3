// The model's preview store and upload stores: composed previews go stale
// with a new revision, the uploads are cleared before a switch of scope.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

TEST(EditorModelPreviewsAndUploads, ComposedPreviewsGoStaleOnANewRevisionAndUploadsClearOnASwitch) {
    qtTestApplication();
    ManualMonotonicClock clock;
    // The scheduler works from the manual clock, so delayed work waits until the test advances the
    // time. The clock is declared first because it must outlive the scheduler.
    ManualScheduler scheduler{clock};
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    TemporaryFolder folder;
    UserDefaults defaults(folder.path() / "config" / "vorn" / "TovelUsdEditor.json");
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.path().string());
    configuration.projectServerURL = "";
    configuration.editClientPath = TOVEL_EDITOR_HELPER_STANDIN;
    EditorModel model(configuration, testModelServices(defaults, scheduler, clock, [](const std::string&) {}));

    // The two states differ in the second argument alone, and that decides which of them a new
    // revision makes stale.
    const auto composed = model.assetPreviewStore().imageState("composed", true);
    const auto plain = model.assetPreviewStore().imageState("plain", false);
    composed->publish(image, "composed");
    // Setting the revision it already has must leave the picture current; the next call, one
    // higher, is the one that counts.
    model.setRevision(model.revision());
    EXPECT_FALSE(composed->pending());
    model.setRevision(model.revision() + 1);
    EXPECT_TRUE(composed->pending());
    EXPECT_FALSE(plain->pending());
    // The state is pending as soon as the revision changes, but the refresh is asked for after
    // this delay. One change of revision gives one refresh, hence an epoch of 1.
    scheduler.advance(kComposedPreviewRefreshDelay);
    EXPECT_EQ(composed->refreshEpoch(), 1);

    EXPECT_EQ(model.projectUploadStateStore().state(), ProjectUploadState{});
    EXPECT_TRUE(model.projectAssetUploadStore().uploads().empty());
    model.projectUploadStateStore().setState({true, "uploading", "rock.usdz", 10, "Uploading rock.usdz", ""});
    ProjectAssetUploadItem pending;
    pending.id = "u1";
    pending.path = "__upload:u1";
    model.projectAssetUploadStore().insertUpload(pending);
    // The spies are made after the stores were filled, so they count the signals of the two
    // clearings and not those of the setup.
    QSignalSpy uploads(&model.projectAssetUploadStore(), &ProjectAssetUploadStore::uploadsChanged);
    QSignalSpy state(&model.projectUploadStateStore(), &ProjectUploadStateStore::stateChanged);
    model.clearProjectScopedPresentationForTransition();
    model.clearProjectScopedPresentationForTransition();  // empty: uploads quiet, state told again
    // The first clearing removes u1 and signals once; the second finds no uploads and adds
    // nothing. The state store signals both times, which makes 2.
    EXPECT_EQ(uploads.count(), 1);
    EXPECT_EQ(state.count(), 2);
    EXPECT_EQ(model.projectUploadStateStore().state(), ProjectUploadState{});
    EXPECT_TRUE(model.projectAssetUploadStore().uploads().empty());
}

}  // namespace
}  // namespace tovel::editor
