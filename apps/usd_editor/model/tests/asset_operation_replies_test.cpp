// The reply path of the asset operations and the hosted upload's rows on a
// model with the manual scheduler and clock: what each reply does to the
// status, the revision and the upload list, where an upload is expected to
// land, its progress, and the processing polls' times and time-out.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

#include "apps/usd_editor/model/tests/fake_project_server.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

constexpr std::uint64_t kMillisecond = 1'000'000;

class AssetOperationReplies : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        EditorConfiguration hosted = configuration();
        // Nothing listens here: refreshes the replies start fail later, in
        // the event loop these tests never run.
        hosted.projectServerURL = "http://127.0.0.1:9";
        model_ = makeModel(hosted);
        model_->setRevision(7);
    }
    static HostedAssetUploadResponse accepted(std::uint64_t revision, std::string message) {
        HostedAssetUploadResponse reply;
        reply.accepted = true;
        reply.revision = revision;
        reply.message = std::move(message);
        return reply;
    }
    void handle(const AssetOperationResult& result, const std::string& fallback = "Created Scene.usda") {
        model_->projectAssetOperations().handleProjectAssetOperationResult(result, fallback, false, false);
    }
    const std::vector<ProjectAssetUploadItem>& rows() { return model_->projectAssetUploadStore().uploads(); }
    void advanceMilliseconds(std::uint64_t milliseconds) { scheduler_.advance(milliseconds * kMillisecond); }

    std::unique_ptr<EditorModel> model_;
};

TEST_F(AssetOperationReplies, StatusAndRevisionFollowTheReply) {
    struct Case {
        const char* name;
        AssetOperationResult result;
        std::string status;
        std::uint64_t revision;
    };
    HostedAssetUploadResponse refusedEmpty;
    refusedEmpty.revision = 0;
    HostedAssetUploadResponse refused;
    refused.revision = 12;
    refused.message = "Unknown script example: Nope";
    const std::vector<Case> cases{
        {"accepted, empty message: the fallback", accepted(9, ""), "Created Scene.usda", 9},
        {"accepted with the server's text", accepted(10, "Created Scene2.usda"), "Created Scene2.usda", 10},
        {"accepted, revision 0 keeps the revision", accepted(0, ""), "Created Scene.usda", 7},
        {"refused, empty message: an empty line", refusedEmpty, "", 7},
        {"refused with a revision takes it", refused, "Unknown script example: Nope", 12},
        {"a failure", std::string("Connection refused"), "Asset operation failed: Connection refused", 7},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        model_->setRevision(7);
        model_->setStatus("working");
        handle(row.result);
        EXPECT_EQ(model_->status(), row.status);
        EXPECT_EQ(model_->revision(), row.revision);
        EXPECT_TRUE(rows().empty());
    }
}

TEST_F(AssetOperationReplies, APendingMeshStartsOneProcessingRowOtherKindsNone) {
    HostedAssetUploadResponse other = accepted(8, "");
    other.pending = true;
    other.kind = "Image";
    handle(other);
    EXPECT_TRUE(rows().empty());

    HostedAssetUploadResponse mesh = accepted(8, "");
    mesh.pending = true;
    mesh.kind = "mesh";
    mesh.assetName = "Rock";
    handle(mesh, "Uploaded Rock.fbx");
    ASSERT_EQ(rows().size(), 1u);
    const ProjectAssetUploadItem row = rows().front();
    EXPECT_EQ(model_->status(), "Processing Rock");
    EXPECT_EQ(row.phase, "processing");
    EXPECT_EQ(row.progress, 90.0);
    EXPECT_EQ(row.message, "Processing Rock");
    EXPECT_EQ(row.kind, "mesh");
    // No path in the reply: the row's path is the placeholder of its id,
    // an upper-case UUID.
    EXPECT_EQ(row.path, "__upload:" + row.id);
    EXPECT_EQ(row.id.size(), 36u);
    EXPECT_EQ(row.id, QString::fromStdString(row.id).toUpper().toStdString());
}

TEST_F(AssetOperationReplies, PredictedDestinations) {
    struct Case {
        std::string source;
        std::optional<std::string> descriptor;
        bool isModel;
        bool isUsd;
        PredictedUploadDestination expected;
    };
    const std::vector<std::string> taken{"Assets/Models/Rock.fbx", "Assets/Models/Rock2.fbx", "Scenes/Level.usda"};
    const std::vector<Case> cases{
        {"/in/Rock.fbx", std::nullopt, true, false, {"Assets/Models/Rock3.fbx", "Rock3.fbx", "Assets/Models"}},
        {"/in/Level.usda", std::nullopt, false, true, {"Scenes/Level2.usda", "Level2.usda", "Scenes"}},
        {"/in/Chair.USDZ", std::nullopt, false, true, {"Assets/Models/Chair.usdz", "Chair.usdz", "Assets/Models"}},
        {"/in/Hit.wav", std::nullopt, false, false, {"Assets/Audio/Hit.wav", "Hit.wav", "Assets/Audio"}},
        {"/in/Title.otf", std::nullopt, false, false, {"Assets/Fonts/Title.otf", "Title.otf", "Assets/Fonts"}},
        // Other audio, scripts and animations are predicted under images; the reply corrects the row.
        {"/in/Loop.ogg", std::nullopt, false, false, {"Assets/Images/Loop.ogg", "Loop.ogg", "Assets/Images"}},
        // One "_" per Unicode scalar, "_" before a leading digit, "Asset" when nothing is left.
        {"/in/3 Bäume.png", std::nullopt, false, false, {"Assets/Images/_3_B_ume.png", "_3_B_ume.png", "Assets/Images"}},
        {"/in/日本.png", std::nullopt, false, false, {"Assets/Images/__.png", "__.png", "Assets/Images"}},
        {"/in/README", std::nullopt, false, false, {"Assets/Images/README.asset", "README.asset", "Assets/Images"}},
        // A class source takes the class's name and folder, taken or not.
        {"/in/Boulder.FBX", std::string("/Assets/Classes/Models/Rock.usda"), true, false,
         {"Assets/Classes/Models/Rock.fbx", "Rock.fbx", "Assets/Classes/Models"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(predictedHostedUploadDestination(row.source, row.descriptor, row.isModel, row.isUsd, taken),
                  row.expected);
    }
}

// A derived class or variant is named beside its base and skips every path
// the catalog lists, past 999 too: a path handed back taken would make the
// create write over an existing class.
TEST_F(AssetOperationReplies, DerivedClassPathsSkipEveryTakenPath) {
    const auto listed = [](std::vector<std::string> paths) {
        std::vector<ProjectAssetItem> items;
        for (std::string& path : paths) {
            ProjectAssetItem item;
            item.path = std::move(path);
            items.push_back(std::move(item));
        }
        return items;
    };
    std::vector<std::string> thousand;
    for (int n = 1; n <= 1000; ++n) {
        thousand.push_back("Assets/Classes/Rock Variant" + (n > 1 ? " " + std::to_string(n) : std::string()) + ".usda");
    }
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        std::string beside;
        std::string suffix;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"free", {}, "Assets/Classes/Rock.usda", "Variant", "Assets/Classes/Rock Variant.usda"},
        {"gap", {"Assets/Classes/Rock Class.usda", "Assets/Classes/Rock Class 3.usda"}, "Assets/Classes/Rock.usda",
         "Class", "Assets/Classes/Rock Class 2.usda"},
        {"no folder", {"Rock Variant.usda"}, "Rock.usdc", "Variant", "Rock Variant 2.usda"},
        {"other folder taken", {"Rock Variant.usda"}, "Assets/Classes/Rock.usda", "Variant",
         "Assets/Classes/Rock Variant.usda"},
        {"past 999", thousand, "Assets/Classes/Rock.usda", "Variant", "Assets/Classes/Rock Variant 1001.usda"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        model_->projectStore().setProjectAssets(listed(row.taken));
        EXPECT_EQ(model_->projectAssetOperations().uniqueAssetDescriptorURI(row.beside, row.suffix), row.expected);
    }
}

TEST_F(AssetOperationReplies, UploadProgressIsCappedAndNeverZeroOnceSending) {
    EXPECT_EQ(uploadProgressPercent(0, 100), 1.0);
    EXPECT_EQ(uploadProgressPercent(50, 100), 40.0);
    EXPECT_EQ(uploadProgressPercent(100, 100), 80.0);
}

// The polls fall at 0.5, 1.5, 3, 5.5, 9.5, 15.5, 23.5, 33.5, 45.5 and 60.5 s:
// a mesh the catalog reports cooked is ready at the first poll after that.
TEST_F(AssetOperationReplies, ProcessingIsReadyAtThePollAfterTheCatalogSaysCookedAndTimesOut) {
    struct Case {
        std::optional<std::uint64_t> cookedAtMs;
        std::optional<std::uint64_t> readyAtMs;  // none: the wait times out at 60.5 s
    };
    const std::vector<Case> cases{{0, 500}, {1400, 1500}, {1600, 3000}, {45600, 60500}, {std::nullopt, std::nullopt}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.cookedAtMs ? std::to_string(*row.cookedAtMs) : "never");
        ProjectAssetItem rock;
        rock.path = "Assets/Models/Rock.fbx";
        rock.name = "Rock.fbx";
        rock.kind = "Mesh";
        rock.cooked = false;
        model_->projectStore().setProjectAssets({rock});
        model_->projectAssetUploadStore().setUploads({});
        ProjectAssetUploadItem upload;
        upload.id = "UPLOAD";
        upload.path = rock.path;
        model_->projectAssetUploadStore().insertUpload(upload);

        HostedAssetUploadResponse reply = accepted(8, "");
        reply.path = rock.path;
        reply.kind = "Mesh";
        reply.pending = true;
        std::optional<std::uint64_t> readyAt;
        const std::uint64_t start = clock_.nowNanoseconds();
        const auto connection = QObject::connect(model_.get(), &EditorModel::statusChanged, [&] {
            if (model_->status() == "Ready: Rock.fbx" || model_->status() == "Uploaded Rock.fbx, still processing") {
                readyAt = (clock_.nowNanoseconds() - start) / kMillisecond;
            }
        });
        model_->hostedAssetUploads().waitForHostedAssetProcessing(reply, "Rock.fbx", "UPLOAD", false);
        for (std::uint64_t ms = 0; ms <= 61000 && !readyAt; ms += 100) {
            if (row.cookedAtMs && ms == *row.cookedAtMs) {
                rock.cooked = true;
                model_->projectStore().setProjectAssets({rock});
            }
            advanceMilliseconds(100);
        }
        QObject::disconnect(connection);
        ASSERT_TRUE(readyAt.has_value());
        if (row.readyAtMs) {
            EXPECT_EQ(*readyAt, *row.readyAtMs);
            EXPECT_EQ(model_->status(), "Ready: Rock.fbx");
            ASSERT_EQ(rows().size(), 1u);
            EXPECT_EQ(rows().front().tone, "success");
            EXPECT_EQ(rows().front().message, "Ready: Rock.fbx");
            // Never listed in a document here: the ready row goes after two seconds.
            advanceMilliseconds(2100);
            EXPECT_TRUE(rows().empty());
        } else {
            EXPECT_EQ(*readyAt, 60500u);
            EXPECT_EQ(model_->status(), "Uploaded Rock.fbx, still processing");
            EXPECT_TRUE(rows().empty());
            EXPECT_EQ(model_->projectAssets().front().cooked, std::optional<bool>(false));
        }
    }
}

TEST_F(AssetOperationReplies, AnAcceptedUploadWithoutRevisionAdvancesByOneARefusalKeepsItsRow) {
    ProjectAssetUploadItem upload;
    upload.id = "A";
    upload.path = "Assets/Images/Leaf.png";
    model_->projectAssetUploadStore().insertUpload(upload);
    std::optional<ProjectAssetItem> completed;
    HostedAssetUploadResponse reply = accepted(0, "");
    reply.path = "Assets/Images/Leaf.png";
    model_->hostedAssetUploads().handleHostedAssetUpload(reply, "Leaf.png", std::nullopt, false, false, "A",
                                                         std::nullopt,
                                                         [&](const ProjectAssetItem& item) { completed = item; });
    EXPECT_EQ(model_->revision(), 8u);
    ASSERT_TRUE(completed.has_value());
    // No kind in the reply: an image is listed as "Audio", as the reply path has it.
    EXPECT_EQ(completed->kind, "Audio");
    EXPECT_EQ(completed->name, "Leaf.png");
    EXPECT_EQ(model_->status(), "Uploaded Leaf.png");
    EXPECT_EQ(rows().front().message, "Ready: Leaf.png");
    EXPECT_EQ(model_->projectAssets().size(), 1u);

    ProjectAssetUploadItem second;
    second.id = "B";
    model_->projectAssetUploadStore().insertUpload(second);
    HostedAssetUploadResponse refused;
    refused.revision = 20;
    refused.message = "Drop a supported USD, model, image, font, audio, script, or animation file into the project";
    bool called = false;
    model_->hostedAssetUploads().handleHostedAssetUpload(refused, "x.txt", std::nullopt, false, false, "B",
                                                         std::nullopt, [&](const ProjectAssetItem&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(model_->revision(), 20u);
    EXPECT_EQ(model_->status(), refused.message);
    EXPECT_EQ(rows().front().id, "B");
    EXPECT_EQ(rows().front().tone, "error");
    EXPECT_EQ(rows().front().message, refused.message);
}


// The body is streamed from the file, so the file must still be the one
// opened when the transfer ends: a file written, replaced or removed while
// it went out is a failed upload, never "Uploaded".
class HostedUploadSource : public ModelFixture {
protected:
    std::unique_ptr<EditorModel> modelServedBy(const FakeProjectServer& server) {
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = server.url();
        return makeModel(hosted);
    }
};

TEST_F(HostedUploadSource, AFileChangedOrRemovedDuringTheUploadIsAFailure) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        std::string status;
    };
    const std::string changed = "Asset upload failed: Leaf.png changed during the upload";
    const std::vector<Case> cases{
        {"untouched", [](const std::filesystem::path&) {}, "Uploaded Leaf.png"},
        {"rewritten", [](const std::filesystem::path& file) { writeFile(file, "other bytes"); }, changed},
        {"grown", [](const std::filesystem::path& file) { std::ofstream(file, std::ios::app) << "more"; }, changed},
        {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }, changed},
        {"replaced",
         [](const std::filesystem::path& file) {
             writeFile(file.string() + ".new", "PNG bytes!");
             std::filesystem::rename(file.string() + ".new", file);
         },
         changed},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FakeProjectServer server;
        auto model = modelServedBy(server);
        const std::filesystem::path file = folder_.path() / row.name / "Leaf.png";
        writeFile(file, "PNG bytes!");
        model->hostedAssetUploads().importHostedProjectAssetFile(file, ImportRequest{}, false, false);
        ASSERT_EQ(model->status(), "Uploading Leaf.png");
        // The whole body has arrived; the change comes before the reply.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.raw.empty(); }, 10000));
        EXPECT_EQ(server.raw.front(), "PNG bytes!");
        row.change(file);
        server.answer(R"({"accepted":true,"revision":9,"message":"","path":"Assets/Images/Leaf.png"})");
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->status() != "Uploading Leaf.png"; }, 10000));
        EXPECT_EQ(model->status(), row.status);
        const auto& rows = model->projectAssetUploadStore().uploads();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().tone, row.status == changed ? "error" : "success");
    }
}

// A project left while an upload's reply is on its way: whatever the reply
// says lands in no project. The old project's file is never listed in the
// new one's catalog, its revision and status never replace the new one's,
// and a model still cooking starts no processing polls there.
TEST_F(HostedUploadSource, AReplyLandingAfterTheProjectWasLeftChangesNothing) {
    struct Case {
        const char* name;
        std::string file;
        bool isModel;
        std::string reply;
    };
    const std::vector<Case> cases{
        {"ready", "Leaf.png", false,
         R"({"accepted":true,"revision":9,"message":"","path":"Assets/Images/Leaf.png"})"},
        {"still cooking", "Rock.obj", true,
         R"({"accepted":true,"revision":9,"message":"","path":"Assets/Models/Rock.obj","kind":"Mesh","pending":true})"},
        {"refused", "Leaf.png", false, R"({"accepted":false,"revision":30,"message":"Upload failed: disk full"})"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FakeProjectServer server;
        auto model = modelServedBy(server);
        model->setRevision(4);
        const std::filesystem::path file = folder_.path() / row.name / row.file;
        writeFile(file, "bytes");
        model->hostedAssetUploads().importHostedProjectAssetFile(file, ImportRequest{}, row.isModel, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.raw.empty(); }, 10000));
        std::vector<QPointer<QNetworkReply>> inFlight;
        for (QNetworkReply* reply : model->http().findChildren<QNetworkReply*>()) inFlight.emplace_back(reply);
        ASSERT_FALSE(inFlight.empty());

        model->clearProjectScopedPresentationForTransition();
        model->setStatus("Opening HelloWorld");
        const std::size_t requestsBefore = server.heads.size();
        server.answer(row.reply);
        // The reply has been handed over once its network reply is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::all_of(inFlight.begin(), inFlight.end(), [](const auto& one) { return one.isNull(); }); },
            10000));
        scheduler_.advance(61'000 * kMillisecond);
        QCoreApplication::processEvents();

        EXPECT_EQ(model->status(), "Opening HelloWorld");
        EXPECT_EQ(model->revision(), 4u);
        EXPECT_TRUE(model->projectAssets().empty());
        EXPECT_TRUE(model->projectAssetUploadStore().uploads().empty());
        // No refresh and no processing poll asked the server for anything.
        EXPECT_EQ(server.heads.size(), requestsBefore);
    }
}

// The same for an asset operation's reply (here a class created in the old
// project): its revision and status are the old project's, and its refresh
// would load the new one's catalog under them.
TEST_F(HostedUploadSource, AnOperationReplyLandingAfterTheProjectWasLeftChangesNothing) {
    FakeProjectServer server;
    auto model = modelServedBy(server);
    model->setRevision(4);
    model->projectAssetOperations().performAssetDescriptorOperation(
        Json{{"operation", "create"}, {"descriptor", "Assets/Classes/Stone.usda"}, {"assetType", "texture"}},
        "Created Stone", std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("POST /api/asset-descriptor"); }, 10000));
    std::vector<QPointer<QNetworkReply>> inFlight;
    for (QNetworkReply* reply : model->http().findChildren<QNetworkReply*>()) inFlight.emplace_back(reply);

    model->clearProjectScopedPresentationForTransition();
    model->setStatus("Opening HelloWorld");
    server.answerRequest("POST /api/asset-descriptor",
                         R"({"accepted":true,"revision":9,"message":"Created Stone","path":"Assets/Classes/Stone.usda"})");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(inFlight.begin(), inFlight.end(), [](const auto& one) { return one.isNull(); }); },
        10000));
    EXPECT_EQ(model->status(), "Opening HelloWorld");
    EXPECT_EQ(model->revision(), 4u);
    EXPECT_TRUE(model->pendingAssets().pendingCreatedProjectAssets().empty());
}

}  // namespace
}  // namespace tovel::editor
