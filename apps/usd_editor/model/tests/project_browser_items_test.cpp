// The project browser's merge of catalog assets and uploads, the two upload
// stores' notifications, and the browser organization's raw values.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/browser/project_asset_browser_items.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Builds catalog assets and uploads from a few strings, runs them through
// mergedProjectAssetBrowserItems, and compares the result in two ways. A table of cases flattens
// each merged list to short strings through describe, so that order and attachment are checked in
// one comparison, while a second test compares whole records. The upload stores are checked by
// counting their signals after each call, and the browser organization by reading strings into
// values and back. Each test builds its own data, so the tests can run in any order.
ProjectAssetItem asset(std::string folder, std::string name, std::string path) {
    ProjectAssetItem item;
    item.folder = std::move(folder);
    item.name = std::move(name);
    item.path = std::move(path);
    item.kind = "Mesh";
    item.cooked = true;
    item.contentHash = 7;
    return item;
}

// An empty path stands for an upload that has no asset path yet: it becomes a placeholder made
// from the id, so id "u1" gives "__upload:u1". The other values are fixed, which leaves id,
// folder, name and path as the only differences between two uploads.
ProjectAssetUploadItem upload(std::string id, std::string folder, std::string name, std::string path) {
    ProjectAssetUploadItem item;
    item.id = std::move(id);
    item.active = true;
    item.phase = "uploading";
    // Has to come before name is moved from below, otherwise the filename could be built from an
    // emptied string.
    item.filename = name + ".usdz";
    item.folder = std::move(folder);
    item.name = std::move(name);
    // Reads item.id rather than id, because the parameter has already been moved from.
    item.path = path.empty() ? "__upload:" + item.id : std::move(path);
    item.kind = "USD";
    item.progress = 40;
    return item;
}

// Each merged item as its id and, for an upload tile or an asset carrying an
// upload, "+" and the upload's id.
std::vector<std::string> describe(const std::vector<ProjectAssetBrowserItem>& items) {
    std::vector<std::string> result;
    for (const ProjectAssetBrowserItem& item : items) {
        // An upload alone on a tile still gets an "asset:" id when its path is a real one, so the
        // suffix is what tells such tiles apart: "asset:Meshes/Rock.usd+newer" and
        // "asset:Meshes/Rock.usd+older" share an id but not an upload.
        result.push_back(item.id() + (item.upload ? "+" + item.upload->id : ""));
    }
    return result;
}

// The expected strings are in the format of describe, in display order; a right set of tiles in
// the wrong order fails the case.
struct MergeCase {
    const char* name;
    std::vector<ProjectAssetItem> assets;
    std::vector<ProjectAssetUploadItem> uploads;
    std::vector<std::string> expected;
};

// Attachment goes by exact path, while ordering ignores letter case in names and paths. So
// "meshes/rock.usd" does not attach to the asset "Meshes/Rock.usd", yet ties with it in the sort.
// For uploads named "b", "a" and "B", "a" comes first, and the tie between "b" and "B" falls to
// the paths "__upload:u1" and "__upload:u3", giving u2, u1, u3.
TEST(ProjectAssetBrowserItems, MergeOrderAndAttachment) {
    const std::vector<MergeCase> cases = {
        {"both empty", {}, {}, {}},
        {"upload on its asset's tile",
         {asset("Meshes", "Rock", "Meshes/Rock.usd")},
         {upload("u1", "Meshes", "Rock", "Meshes/Rock.usd")},
         {"asset:Meshes/Rock.usd+u1"}},
        {"placeholder upload gets its own tile",
         {asset("Meshes", "Rock", "Meshes/Rock.usd")},
         {upload("u1", "Meshes", "Pebble", "")},
         {"upload:u1+u1", "asset:Meshes/Rock.usd"}},
        {"later upload of a path wins the asset, the earlier shows alone",
         {asset("Meshes", "Rock", "Meshes/Rock.usd")},
         {upload("older", "Meshes", "Rock", "Meshes/Rock.usd"), upload("newer", "Meshes", "Rock", "Meshes/Rock.usd")},
         {"asset:Meshes/Rock.usd+newer", "asset:Meshes/Rock.usd+older"}},
        {"upload of a path the catalog lacks",
         {},
         {upload("u1", "Meshes", "Tree", "Meshes/Tree.usd")},
         {"asset:Meshes/Tree.usd+u1"}},
        {"same folder: names without regard to case, then paths",
         {asset("Meshes", "banana", "Meshes/b2.usd"), asset("Meshes", "Banana", "Meshes/B1.usd"),
          asset("Meshes", "apple", "Meshes/a.usd")},
         {upload("u1", "Meshes", "Cherry", "Meshes/c.usd")},
         {"asset:Meshes/a.usd", "asset:Meshes/B1.usd", "asset:Meshes/b2.usd", "asset:Meshes/c.usd+u1"}},
        {"folders order before names",
         {asset("Textures", "Alpha", "Textures/Alpha.png"), asset("Meshes", "Zed", "Meshes/Zed.usd")},
         {upload("u1", "Sounds", "Aa", "")},
         {"asset:Meshes/Zed.usd", "upload:u1+u1", "asset:Textures/Alpha.png"}},
        {"a tie keeps the asset first, wherever the upload was listed",
         {asset("Meshes", "Rock", "Meshes/Rock.usd")},
         {upload("u1", "Meshes", "rock", "meshes/rock.usd")},
         {"asset:Meshes/Rock.usd", "asset:meshes/rock.usd+u1"}},
        {"uploads sort among themselves",
         {},
         {upload("u1", "Meshes", "b", ""), upload("u2", "Meshes", "a", ""), upload("u3", "Meshes", "B", "")},
         {"upload:u2+u2", "upload:u1+u1", "upload:u3+u3"}},
        {"tied uploads keep their list order",
         {},
         {upload("x", "Meshes", "Rock", "Meshes/Rock.usd"), upload("y", "Meshes", "Rock", "Meshes/Rock.usd")},
         {"asset:Meshes/Rock.usd+x", "asset:Meshes/Rock.usd+y"}},
        // Folders differing only in letter case leave their items unordered
        // against each other: the catalog keeps its order, and the upload is
        // not before the first asset ("b") but is before the second ("B").
        {"case-only folder difference",
         {asset("b", "Zed", "b/Zed.usd"), asset("B", "Alpha", "B/Alpha.usd")},
         {upload("u1", "B", "Aardvark", "")},
         {"asset:b/Zed.usd", "upload:u1+u1", "asset:B/Alpha.usd"}},
        {"a placeholder asset without an upload",
         {asset("Meshes", "Ghost", "__upload:gone")},
         {},
         {"upload:__upload:gone"}},
    };
    for (const MergeCase& test : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case
        // name says which one failed.
        EXPECT_EQ(describe(mergedProjectAssetBrowserItems(test.assets, test.uploads)), test.expected) << test.name;
    }
}

TEST(ProjectAssetBrowserItems, TilesCarryTheAssetOrASyntheticOne) {
    const ProjectAssetItem rock = asset("Meshes", "Rock", "Meshes/Rock.usd");
    // Folder and name differ from the asset's on purpose: only the equal path ties this upload to
    // rock, and the tile must still show "Meshes" and "Rock" instead of "Elsewhere" and "Renamed".
    ProjectAssetUploadItem onRock = upload("u1", "Elsewhere", "Renamed", "Meshes/Rock.usd");
    onRock.parentPath = "/World";
    const ProjectAssetUploadItem alone = upload("u2", "Meshes", "Tree", "");

    // The uploads are passed in the opposite order to the expected tiles. Both tiles are in
    // "Meshes", so "Rock" sorts before "Tree".
    const auto items = mergedProjectAssetBrowserItems({rock}, {alone, onRock});
    // Stops the test here on a wrong size, since the checks below index both elements.
    ASSERT_EQ(items.size(), 2u);
    // The catalog's record is kept whole; the upload rides along.
    EXPECT_EQ(items[0].asset, rock);
    EXPECT_EQ(items[0].upload, onRock);
    // A synthetic asset: the upload's path, name, folder and kind, nothing else.
    ProjectAssetItem synthetic;
    // The cooked flag and content hash, which asset() fills in, stay at their defaults here, so a
    // merge that invented values for them would fail the comparison.
    synthetic.path = "__upload:u2";
    synthetic.name = "Tree";
    synthetic.folder = "Meshes";
    synthetic.kind = "USD";
    EXPECT_EQ(items[1].asset, synthetic);
    EXPECT_EQ(items[1].upload, alone);
}

// The counts are read straight after the calls, without running an event loop, so the stores have
// to emit their signals before each call returns.
TEST(ProjectAssetUploadStores, NotifyOnAssignmentAndClearOnlyWhenFilled) {
    qtTestApplication();
    ProjectAssetUploadStore uploads;
    QSignalSpy uploadsChanged(&uploads, &ProjectAssetUploadStore::uploadsChanged);
    uploads.clear();
    EXPECT_EQ(uploadsChanged.count(), 0);
    uploads.insertUpload(upload("first", "Meshes", "A", ""));
    uploads.insertUpload(upload("second", "Meshes", "B", ""));
    ASSERT_EQ(uploads.uploads().size(), 2u);
    EXPECT_EQ(uploads.uploads()[0].id, "second");  // newest first
    // Brings the count to three: two inserts and this assignment. The store does not compare the
    // new list with the old one to suppress the signal.
    uploads.setUploads(uploads.uploads());         // equal, still told
    EXPECT_EQ(uploadsChanged.count(), 3);
    uploads.clear();
    // The second clear finds the list already empty and adds nothing, so the count moves from
    // three to four and not to five.
    uploads.clear();
    EXPECT_EQ(uploadsChanged.count(), 4);
    EXPECT_TRUE(uploads.uploads().empty());

    ProjectUploadStateStore status;
    QSignalSpy stateChanged(&status, &ProjectUploadStateStore::stateChanged);
    EXPECT_EQ(status.state(), ProjectUploadState{});
    // Assigns the state the store already holds and still counts as a change; with the next call
    // that makes two.
    status.setState({});
    status.setState({true, "processing", "rock.usdz", 90, "Processing rock.usdz", ""});
    EXPECT_EQ(stateChanged.count(), 2);
    EXPECT_EQ(status.state().phase, "processing");
}

// Reading a raw value is an exact match: other letter case or a leading space gives no value. The
// stored reading never fails and falls back to typeAndClass instead.
TEST(ProjectAssetBrowserOrganization, RawValuesAndStoredReading) {
    // The position in the array is checked as well as the content, so reordering the list breaks
    // this test.
    EXPECT_EQ(kAllProjectAssetBrowserOrganizations[0], ProjectAssetBrowserOrganization::typeAndClass);
    EXPECT_EQ(kAllProjectAssetBrowserOrganizations[1], ProjectAssetBrowserOrganization::folders);
    const std::vector<std::pair<std::string, std::optional<ProjectAssetBrowserOrganization>>> raws = {
        {"typeAndClass", ProjectAssetBrowserOrganization::typeAndClass},
        {"folders", ProjectAssetBrowserOrganization::folders},
        {"Folders", std::nullopt},
        {"typeandclass", std::nullopt},
        {" folders", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [raw, expected] : raws) {
        EXPECT_EQ(projectAssetBrowserOrganizationFromRaw(raw), expected) << raw;
        EXPECT_EQ(browserOrganizationFromStored(raw), expected.value_or(ProjectAssetBrowserOrganization::typeAndClass))
            << raw;
        // Writing back is checked only for recognized strings; a rejected one has no value to
        // convert.
        if (expected) {
            EXPECT_EQ(rawValue(*expected), raw);
        }
    }
    // Having no stored value at all gives the same default as an unrecognized one.
    EXPECT_EQ(browserOrganizationFromStored(std::nullopt), ProjectAssetBrowserOrganization::typeAndClass);
}

}  // namespace
}  // namespace tovel::editor
