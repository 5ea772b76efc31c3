// The file-side rules of the write path: import groups and upload kinds,
// replacement kinds and extensions, script previews, reference context,
// local project folders, the remote stage cache key, the HTTP error, the
// document builder, the reply predicates, and new files that never
// replace a file.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"
#include "apps/usd_editor/model/edits/edit_retries.hpp"
#include "apps/usd_editor/model/edits/gizmo_commits.hpp"
#include "apps/usd_editor/model/edits/prim_naming.hpp"
#include "apps/usd_editor/model/edits/prim_paths.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/write/asset_replacement_kinds.hpp"
#include "apps/usd_editor/model/write/hosted_project_folders.hpp"
#include "apps/usd_editor/model/write/import_groups.hpp"
#include "apps/usd_editor/model/write/new_project_files.hpp"
#include "apps/usd_editor/model/write/reference_context.hpp"
#include "apps/usd_editor/model/write/script_asset_preview.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as stored, so comparisons are byte for byte. A file that cannot be
// opened reads as an empty string, and a comparison with non-empty text therefore also proves that
// the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists the direct entries, dot files and dangling links included, so a leftover temporary file
// shows up whatever its name. The iterator throws when the folder is missing: an empty result
// means that the folder exists and holds nothing.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// The last extension alone decides, in any letter case: "Tree.FBX" is a model, while
// "archive.tar.gz" is looked up as "gz" and has no group. The USD extensions do not share one
// group: usdc is a model, usda a scene and usdz a group of its own. An empty registered kind marks
// groups that have none, such as scenes.
TEST(ImportGroups, GroupsFoldersAndKinds) {
    const struct {
        const char* file;
        std::optional<ImportGroup> group;
        const char* folder;
        const char* itemKind;
        const char* registered;
    } rows[] = {
        {"Tree.FBX", ImportGroup::model, "Assets/Models", "Mesh", "mesh"},
        {"crate.usdc", ImportGroup::model, "Assets/Models", "Mesh", "mesh"},
        {"level.usda", ImportGroup::scene, "Scenes", "USD", ""},
        {"shop.USDZ", ImportGroup::usdz, "Assets/Models", "USDZ", ""},
        {"hud.otf", ImportGroup::font, "Assets/Fonts", "Font", "font"},
        {"wood.webp", ImportGroup::image, "Assets/Images", "Image", "texture"},
        {"Mover.lua", ImportGroup::script, "Assets/Scripts", "Script", "script"},
        {"walk.bvh", ImportGroup::animation, "Assets/Animations", "Animation", ""},
        {"hit.m4a", ImportGroup::audio, "Assets/Audio", "Audio", "sound"},
        {"notes.txt", std::nullopt, "", "", ""},
        {"Makefile", std::nullopt, "", "", ""},
        {"archive.tar.gz", std::nullopt, "", "", ""},
        // Only a leading dot: no extension, as the copy would have none.
        {".png", std::nullopt, "", "", ""},
        {"/in/.hidden/.PNG", std::nullopt, "", "", ""},
        {"/in/.hidden/wood.PNG", ImportGroup::image, "Assets/Images", "Image", "texture"},
    };
    for (const auto& row : rows) {
        const auto info = importGroupForFile(row.file);
        // Once this ASSERT has passed, both sides have a value or neither has, so the dereference
        // of row.group below the continue is valid.
        ASSERT_EQ(info.has_value(), row.group.has_value()) << row.file;
        if (!info) continue;
        EXPECT_EQ(info->group, *row.group) << row.file;
        EXPECT_EQ(info->folder, row.folder) << row.file;
        EXPECT_EQ(info->itemKind, row.itemKind) << row.file;
        EXPECT_EQ(info->registeredKind, row.registered) << row.file;
    }
    // The comparison is of vectors, so the order of the extensions counts as well as their
    // presence.
    const auto& panel = importPanelExtensions();
    EXPECT_EQ(panel, (std::vector<std::string>{"usd", "usda", "usdc", "usdz", "fbx", "png", "jpg", "jpeg", "tga",
                                               "tif", "tiff", "exr", "hdr", "bmp", "gif", "webp", "ttf", "otf",
                                               "wav"}));
    // Having an import group does not put an extension in the panel: lua and bvh have groups in
    // the table above and still must not be offered here. These counts keep failing on such an
    // entry even after the exact list above has been extended.
    for (const char* dropOnly : {"mp3", "lua", "bvh", "obj"}) {
        EXPECT_EQ(std::count(panel.begin(), panel.end(), dropOnly), 0) << dropOnly;
    }
}

// Sanitising replaces each byte that is not an ASCII letter, digit or underscore, and puts an
// underscore before a leading digit. It leaves an empty name empty. The duplicate base goes
// further: it removes a "_Copy" or numeric suffix, so "Crate_12" gives "Crate", and it falls back
// to "Prim" when nothing remains, as for "_7". "Crate_copy_3" loses only its number.
TEST(PrimNamesAndReferences, NamesDuplicateBasesChildPathsAndRelativePaths) {
    const struct {
        const char* name;
        const char* sanitized;
        const char* duplicateBase;
    } names[] = {
        {"Hello World!", "Hello_World_", "Hello_World_"},
        {"9lives", "_9lives", "_9lives"},
        {"", "", "Prim"},
        {"Crate_Copy", "Crate_Copy", "Crate"},
        {"Crate_12", "Crate_12", "Crate"},
        {"Crate_copy_3", "Crate_copy_3", "Crate_copy"},
        {"Box_", "Box_", "Box_"},
        {"_7", "_7", "Prim"},
        // The server's byte rule: a two-byte letter is two underscores.
        {"B\xc3\xa4ume", "B__ume", "B__ume"},
    };
    for (const auto& row : names) {
        EXPECT_EQ(sanitizePrimName(row.name), row.sanitized) << row.name;
        EXPECT_EQ(duplicatePrimBaseName(row.name), row.duplicateBase) << row.name;
    }
    // The root is the special case: plain joining with a slash would give "//A". Other parents get
    // the slash without a look at how they end.
    EXPECT_EQ(primChildPath("/", "A"), "/A");
    EXPECT_EQ(primChildPath("/World", "A"), "/World/A");
    EXPECT_EQ(primChildPath("/World/", "A"), "/World//A");  // not normalised

    const auto asset = [](std::string name) {
        ProjectAssetItem item;
        item.name = std::move(name);
        return item;
    };
    // The extension goes before the name is sanitised; in the other order "Old Tree.fbx" would end
    // as "Old_Tree_fbx". An empty name becomes "Reference" here, not the "Prim" of
    // duplicatePrimBaseName.
    EXPECT_EQ(primNameBase(asset("Old Tree.fbx")), "Old_Tree");
    EXPECT_EQ(primNameBase(asset("2024-scan.usdz")), "_2024_scan");
    EXPECT_EQ(primNameBase(asset("")), "Reference");

    // The first argument is the folder to start from, not a file in it. "/p/Scenes" shares "/p"
    // with the target, which leaves one folder to climb and so one "..".
    EXPECT_EQ(relativePath("/p/Scenes", "/p/Assets/Scripts/Mover.lua"), "../Assets/Scripts/Mover.lua");
    EXPECT_EQ(relativePath("/p", "/p/Assets/a.png"), "Assets/a.png");
    // Equal paths give the last component instead of "." or an empty string, and an empty start
    // folder returns the target unchanged.
    EXPECT_EQ(relativePath("/p/Scenes", "/p/Scenes"), "Scenes");
    EXPECT_EQ(relativePath("", "/p/a.png"), "/p/a.png");
}

// The two flags come from the caller and the file name fills in the rest. "a.UsdZ" has both flags
// set and is still "USDZ", so the package extension goes before either flag. With both flags false
// the extension picks the kind, and an unknown or absent one gives "Asset".
TEST(ImportGroups, UploadKinds) {
    const struct {
        const char* file;
        bool isModel;
        bool isUsd;
        const char* kind;
    } rows[] = {
        {"a.UsdZ", true, true, "USDZ"}, {"a.usda", false, true, "USD"},  {"a.fbx", true, false, "Mesh"},
        {"a.png", false, false, "Image"}, {"a.txt", false, false, "Asset"}, {"noext", false, false, "Asset"},
        {"a.lua", false, false, "Script"},
    };
    for (const auto& row : rows) EXPECT_EQ(projectUploadKind(row.file, row.isModel, row.isUsd), row.kind) << row.file;

    const auto item = [](std::string path, std::string kind) {
        ProjectAssetItem result;
        result.path = std::move(path);
        result.kind = std::move(kind);
        return result;
    };
    // An item without a matching descriptor type gives nullopt, so callers must handle a missing
    // type instead of testing for an empty string.
    EXPECT_EQ(descriptorAssetType(item("Assets/Images/a.png", "Image")), "texture");
    EXPECT_EQ(descriptorAssetType(item("Assets/Models/a.fbx", "Mesh")), "mesh");
    EXPECT_EQ(descriptorAssetType(item("Scripts/a.lua", "Script")), "script");
    EXPECT_EQ(descriptorAssetType(item("notes.txt", "File")), std::nullopt);
}

// A known extension outweighs the stored kind: "tree.obj" marked as a Prefab is a Mesh. Only when
// the extension says nothing is the kind read, in any letter case and through its synonyms, so
// "MODEL" gives "Mesh" and "Typeface" gives "Font". A kind without a synonym, such as "Prefab",
// comes back as it is, and an empty one stays empty.
TEST(AssetReplacementKinds, KindsAndExtensions) {
    const auto item = [](std::string name, std::string kind) {
        ProjectAssetItem result;
        // The path has to be built before the next line moves the name away.
        result.path = "Assets/" + name;
        result.name = std::move(name);
        result.kind = std::move(kind);
        return result;
    };
    const struct {
        ProjectAssetItem item;
        const char* kind;
    } rows[] = {
        {item("hit.dat", "Sound"), "Audio"},     {item("thing", "Prefab"), "Prefab"},
        {item("tree.obj", "Prefab"), "Mesh"},    {item("x.bin", "MODEL"), "Mesh"},
        {item("x.bin", "usd package"), "USDZ"}, {item("x.bin", "Typeface"), "Font"},
        {item("x.bin", "texture"), "Image"},     {item("x.bin", ""), ""},
        {item("", "Audio"), "Audio"},
    };
    for (const auto& row : rows) EXPECT_EQ(replacementKind(row.item), row.kind) << row.item.name << "/" << row.item.kind;
    // With the name left empty, the extension is taken from the path.
    ProjectAssetItem byPath;
    byPath.path = "Assets/Music/theme.ogg";
    EXPECT_EQ(replacementKind(byPath), "Audio");

    using Extensions = std::vector<std::string>;
    // The order is part of the result. The lookup is case-sensitive, as "mesh" below shows, so it
    // needs the spelling that replacementKind returns. An empty list means that the kind has no
    // replacement extensions.
    EXPECT_EQ(replacementExtensions("Mesh"), (Extensions{"fbx", "obj", "gltf", "glb", "usdc"}));
    EXPECT_EQ(replacementExtensions("Material"), (Extensions{"mat", "material"}));
    EXPECT_EQ(replacementExtensions("Image").front(), "png");
    EXPECT_EQ(replacementExtensions("Script"), (Extensions{"lua"}));
    EXPECT_TRUE(replacementExtensions("Prefab").empty());
    EXPECT_TRUE(replacementExtensions("mesh").empty());
}

// The preview skips leading blank lines, keeps at most seven lines, turns a tab into two spaces
// and makes each line end a line feed. Blank lines between text and spaces around it stay. Text
// with nothing to show gives an empty preview, while bytes that are not valid UTF-8 give none at
// all, and callers can tell the two apart.
TEST(ScriptAssetPreview, Lines) {
    std::string twelve;
    for (int i = 1; i <= 12; ++i) twelve += "line" + std::to_string(i) + "\n";
    std::string large(20'000, 'a');
    // Index 16,383 is the 16,384th byte and the last one inside the limit. The 'Z' right after it
    // would appear in the preview if the limit were one byte too long.
    large[16'383] = '\n';
    large[16'384] = 'Z';  // past the limit: never seen
    // The two bytes of the letter take positions 16,384 and 16,385, so only its first byte is
    // read. The incomplete sequence fails as invalid UTF-8 and is not trimmed away.
    std::string cutCharacter(16'383, 'a');
    cutCharacter += "\xC3\xA9";  // "é" across the limit
    const struct {
        const char* label;
        std::string bytes;
        std::optional<std::string> preview;
    } rows[] = {
        {"blank lines first", "\n  \n\n" + twelve, "line1\nline2\nline3\nline4\nline5\nline6\nline7"},
        {"line ends and tabs", "a\r\n\tb\rc", "a\n  b\nc"},
        {"lines kept as they are", "  x  \n\n y", "  x  \n\n y"},
        {"all blank", " \n\t\n", ""},
        {"empty", "", ""},
        {"not UTF-8", "ok\n\xFF", std::nullopt},
        {"a character cut at the limit", cutCharacter, std::nullopt},
        // The line feed at byte 16,384 is the last byte read: one more, empty line.
        {"only the first 16,384 bytes", large, std::string(16'383, 'a') + "\n"},
    };
    for (const auto& row : rows) {
        const std::optional<std::string> preview = scriptAssetPreviewText(row.bytes);
        EXPECT_EQ(preview.has_value(), row.preview.has_value()) << row.label;
        if (preview && row.preview) {
            // EXPECT_TRUE with the size in the message keeps a failure short; EXPECT_EQ would
            // print both texts, more than 16,000 characters each.
            EXPECT_TRUE(*preview == *row.preview) << row.label << ": " << preview->size();
        }
    }
}

// The parent is given separately and not derived from the path, which lets the table below hold
// gaps and loops that a path alone could not express.
UsdPrimDetail prim(std::string path, std::string parent, std::vector<std::string> badges = {}) {
    UsdPrimDetail detail;
    detail.path = std::move(path);
    detail.parent = std::move(parent);
    detail.badges = std::move(badges);
    return detail;
}

// The walk follows the parent fields and not the path text. "/World/Ref/A/B/C" climbs through B
// and A to Ref, whose "reference" badge ends the search, and Ref counts as its own context.
// "/World/Ref/Gap/D" lies below Ref by name, but its parent has no record, so the climb stops
// there. The loops and the prim that is its own parent must end with false; a walk without a stop
// would hang the test.
TEST(ReferenceContext, AncestorWalk) {
    const std::vector<UsdPrimDetail> prims{
        prim("/World", ""),
        prim("/World/Ref", "/World", {"entity", "reference"}),
        prim("/World/Ref/A", "/World/Ref"),
        prim("/World/Ref/A/B", "/World/Ref/A"),
        prim("/World/Ref/A/B/C", "/World/Ref/A/B"),
        prim("/World/Ref/Gap/D", "/World/Ref/Gap"),  // its parent is not listed
        prim("/Loop/A", "/Loop/B"),
        prim("/Loop/B", "/Loop/A"),
        prim("/Self", "/Self"),
    };
    const struct {
        const char* path;
        bool inReference;
    } rows[] = {
        {"/World/Ref/A/B/C", true}, {"/World/Ref", true},   {"/World", false},   {"/World/Ref/Gap/D", false},
        {"/Missing", false},        {"/Loop/A", false},     {"/Self", false},
    };
    for (const auto& row : rows) EXPECT_EQ(hasReferenceContext(row.path, prims), row.inReference) << row.path;
}

// Both extensions count in any letter case, but only on folders directly below the root whose
// names do not start with a dot. The file, the hidden folder and the nested project each break one
// of these conditions.
TEST(HostedProjectFolders, DirectProjectFoldersOnly) {
    TemporaryFolder root;
    fs::create_directories(root.path() / "Demo.tovelproject");
    fs::create_directories(root.path() / "Old.TOVELPROJ");
    writeFile(root.path() / "Notes.tovelproject", "not a folder");
    fs::create_directories(root.path() / ".Hidden.tovelproject");
    fs::create_directories(root.path() / "Other");
    fs::create_directories(root.path() / "Other" / "Deep.tovelproject");
    // Directory order is unspecified, so the names are compared as a set.
    std::set<std::string> found;
    for (const fs::path& path : hostedProjects(root.path())) found.insert(path.filename().string());
    EXPECT_EQ(found, (std::set<std::string>{"Demo.tovelproject", "Old.TOVELPROJ"}));
    // A root that does not exist gives an empty list and no exception.
    EXPECT_TRUE(hostedProjects(root.path() / "missing").empty());
}

TEST(RemoteStageCacheKey, SixLinesWithMainForNoWorkspace) {
    // The fifth field, the workspace, is empty on purpose: the key must write it as "main", so
    // that this scope and one that names "main" share a cache entry.
    const SharedClientScope scope{"http://127.0.0.1:5", "p1", "/p", "Scenes/Main.usda", "", "Lighting.usda"};
    SharedClientScope main = scope;
    main.workspace = "main";
    SharedClientScope layer = scope;
    layer.activeLayer = "Props.usda";
    EXPECT_EQ(remoteStageCacheKey(scope), "http://127.0.0.1:5\np1\n/p\nScenes/Main.usda\nmain\nLighting.usda");
    EXPECT_EQ(remoteStageCacheKey(scope), remoteStageCacheKey(main));
    EXPECT_NE(remoteStageCacheKey(scope), remoteStageCacheKey(layer));
    // Empty fields keep their lines. Six fields always give five line feeds here, so a value
    // cannot slide into the place of its neighbour.
    EXPECT_EQ(remoteStageCacheKey(SharedClientScope{}), "\n\n\n\nmain\n");
    // Fields go into the key exactly as they are; surrounding spaces make a different key, so
    // trimming has to happen before the scope is built.
    SharedClientScope untrimmed = scope;
    untrimmed.project = " p1 ";
    EXPECT_NE(remoteStageCacheKey(untrimmed), remoteStageCacheKey(scope));
}

TEST(EditorErrors, HttpErrorCarriesItsDomainAndStatus) {
    const EditorError error = httpError(404, "Workspace catalog returned HTTP 404");
    EXPECT_STREQ(error.domain(), "TovelUsdEditorHTTP");
    EXPECT_EQ(error.code(), 404);
    EXPECT_STREQ(error.what(), "Workspace catalog returned HTTP 404");
    EXPECT_EQ(errorDomain(error), "TovelUsdEditorHTTP");
    // 401 in any domain means signing in again.
    EXPECT_TRUE(isUnauthorizedError(httpError(401, "x")));
    // This error has the editor's own domain, unlike the one from httpError, and the status 401
    // alone decides. A 403 does not ask for a new sign-in.
    EXPECT_TRUE(isUnauthorizedError(EditorError(401, "x")));
    EXPECT_FALSE(isUnauthorizedError(httpError(403, "x")));
    // A small editor code is not an HTTP status that happens to match.
    EXPECT_FALSE(httpError(1, "x").is(EditorErrorCode::failed));
    // is() does match in the editor's own domain, so the refusal above cannot pass merely because
    // is() never returns true.
    EXPECT_TRUE(EditorError(EditorErrorCode::failed, "x").is(EditorErrorCode::failed));
}

// Only the path is filled in, as it is what the builder compares when it merges the pending
// assets.
UsdAsset asset(std::string path) {
    UsdAsset result;
    result.path = std::move(path);
    return result;
}

TEST(ClientDocumentBuilder, PendingAssetsAndCancellation) {
    EditorClientDocumentBuildInput input;
    // B is both in the stage and pending, and C is pending twice. Pending records are checked
    // against the stage but not against each other: B appears once, C stays twice, and the stage's
    // assets come first.
    input.stage.assets = {asset("/World/TovelAssets/A"), asset("/World/TovelAssets/B")};
    input.pendingCreatedAssets = {asset("/World/TovelAssets/B"), asset("/World/TovelAssets/C"),
                                  asset("/World/TovelAssets/C")};
    input.generation = 9;
    const auto built = EditorClientDocumentBuilder::build(input);
    ASSERT_TRUE(built);
    std::vector<std::string> paths;
    for (const UsdAsset& each : built->stage.assets) paths.push_back(each.path);
    // Listed once from the stage; both pending records of a path the stage lacks.
    EXPECT_EQ(paths, (std::vector<std::string>{"/World/TovelAssets/A", "/World/TovelAssets/B", "/World/TovelAssets/C",
                                               "/World/TovelAssets/C"}));

    // A flag that is already set makes build return nothing, even though the same input has just
    // succeeded. A flag that stays false must act like no flag at all.
    auto cancelled = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(EditorClientDocumentBuilder::build(input, cancelled));
    auto live = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(EditorClientDocumentBuilder::build(input, live));
}

// The fields are the same for each kind, so a difference in the retry results for component
// operations comes from the kind alone.
ComponentAtomicOperation componentOperation(ComponentOperationKind kind) {
    ComponentAtomicOperation operation;
    operation.kind = kind;
    operation.entityPath = "/World/A";
    operation.componentType = "Light";
    operation.propertyName = "intensity";
    operation.value = "2";
    return operation;
}

TEST(EditReplyRules, PropertyPredicates) {
    const struct {
        const char* message;
        bool applied;
    } messages[] = {
        {"No valid authored change for /World/A", true}, {"edit DID NOT CHANGE THE SCENE", true},
        {"Already up to date", true},                    {"Rejected: bad value", false},
        {"", false},
    };
    // The phrases are found in any letter case and inside longer text. An empty message does not
    // count as applied, so a reply without words is not mistaken for success.
    for (const auto& row : messages) EXPECT_EQ(responseMeansPropertyIsAlreadyApplied(row.message), row.applied);

    const auto reply = [](std::uint64_t revision, std::string message) {
        EditClientResponse response;
        response.revision = revision;
        response.message = std::move(message);
        return response;
    };
    const AtomicOperation set = componentOperation(ComponentOperationKind::set);
    const AtomicOperation enable = componentOperation(ComponentOperationKind::enable);
    const AtomicOperation add = componentOperation(ComponentOperationKind::add);
    const AtomicOperation remove = componentOperation(ComponentOperationKind::remove);
    const AtomicOperation usd = UsdPropertyAtomicOperation{UsdPropertyOperationKind::reset, "/A", "r", ""};
    // A retry needs an operation that can be repeated without a different result, and then one of
    // two signs: a message that names a passing failure, or a revision that has moved on from 5.
    // Revision 0 means that none was reported and does not count as moved. Add and remove are
    // refused even when both signs are there, as in the last row, because the first attempt may
    // already have taken effect.
    const struct {
        const char* label;
        EditClientResponse response;
        AtomicOperation operation;
        bool retry;
    } rows[] = {
        {"set, DEADLINE exceeded", reply(0, "DEADLINE exceeded"), set, true},
        {"set, Socket closed", reply(5, "Socket closed"), set, true},
        {"set, revision moved", reply(6, "rejected"), set, true},
        {"set, same revision", reply(5, "rejected"), set, false},
        {"set, no revision", reply(0, "rejected"), set, false},
        {"enable, temporarily", reply(0, "Temporarily refused"), enable, true},
        {"usd reset, unavailable", reply(0, "unavailable"), usd, true},
        {"add, deadline", reply(0, "deadline"), add, false},
        {"remove, revision moved", reply(9, "connection"), remove, false},
    };
    for (const auto& row : rows) {
        // The first letter of the label carries the expected answer: 's' for set, 'e' for enable
        // and 'u' for usd are idempotent, 'a' and 'r' are not. A new row has to start its label
        // accordingly.
        EXPECT_EQ(operationIsIdempotentPropertyWrite(row.operation),
                  row.label[0] == 's' || row.label[0] == 'e' || row.label[0] == 'u')
            << row.label;
        EXPECT_EQ(shouldRetryPropertyResponse(row.response, row.operation, 5), row.retry) << row.label;
    }
}

TEST(EditReplyRules, GizmoRetryRule) {
    const auto reply = [](std::uint64_t revision, std::string message) {
        EditClientResponse response;
        response.revision = revision;
        response.message = std::move(message);
        return response;
    };
    // The base revision is 41. Attempts count from 0, and attempts 0 and 1 may retry, which allows
    // three sends in all. Each refusing row breaks one condition: no refresh afterwards, no newer
    // revision, newer edits waiting that will replace this one, or a message saying that there was
    // nothing to change.
    const struct {
        const char* label;
        EditClientResponse response;
        bool refreshAfter;
        int attempt;
        bool newerWaiting;
        bool retry;
    } rows[] = {
        {"first attempt, newer revision", reply(42, "stale"), true, 0, false, true},
        {"second attempt", reply(43, "stale"), true, 1, false, true},
        {"third attempt is final", reply(44, "stale"), true, 2, false, false},
        {"same revision", reply(41, "stale"), true, 0, false, false},
        {"no revision", reply(0, "stale"), true, 0, false, false},
        {"live commit", reply(42, "stale"), false, 0, false, false},
        {"newer gizmo edits wait", reply(42, "stale"), true, 0, true, false},
        {"no valid authored change", reply(42, "NO VALID AUTHORED CHANGE"), true, 0, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(shouldRetryViewportGizmoCommit(row.response, row.refreshAfter, row.attempt, row.newerWaiting, 41),
                  row.retry)
            << row.label;
    }
}

TEST(NewProjectFiles, NamesFollowTheSourceAndAreNumbered) {
    TemporaryFolder root;
    // The stem is sanitised and the extension lower-cased; the source's folder plays no part. A
    // source without an extension gets "asset", and ".png" counts as one, so its dot turns into
    // the underscore of "_png.asset".
    EXPECT_EQ(uniqueImportedAssetURL(root.path(), "/in/Old Tree.FBX"), root.path() / "Old_Tree.fbx");
    EXPECT_EQ(uniqueImportedAssetURL(root.path(), "/in/2024-scan.usdz"), root.path() / "_2024_scan.usdz");
    EXPECT_EQ(uniqueImportedAssetURL(root.path(), "/in/README"), root.path() / "README.asset");
    EXPECT_EQ(uniqueImportedAssetURL(root.path(), "/in/.png"), root.path() / "_png.asset");
    EXPECT_EQ(uniqueLuaScriptURL(root.path(), "Enemy AI"), root.path() / "Enemy_AI.lua");
    EXPECT_EQ(uniqueLuaScriptURL(root.path(), ""), root.path() / "PlayerMovement.lua");
    // Rock and Rock3 are taken. Numbering starts at 2 and stops at the first free name, not after
    // the highest one.
    writeFile(root.path() / "Rock.fbx", "x");
    writeFile(root.path() / "Rock3.fbx", "x");
    // The gap is filled.
    EXPECT_EQ(uniqueImportedAssetURL(root.path(), "/elsewhere/Rock.fbx"), root.path() / "Rock2.fbx");
}

TEST(NewProjectFiles, NeverReplaceAFile) {
    TemporaryFolder root;
    // Neither folder exists yet, so writeNewFile has to create the whole chain.
    const fs::path folder = root.path() / "Scripts" / "Deep";
    EXPECT_EQ(writeNewFile(folder, "Mover", "lua", "one"), folder / "Mover.lua");
    // A second file under the same name takes the next number; the first keeps its bytes.
    EXPECT_EQ(writeNewFile(folder, "Mover", "lua", "two"), folder / "Mover2.lua");
    EXPECT_EQ(readFile(folder / "Mover.lua"), "one");
    EXPECT_EQ(readFile(folder / "Mover2.lua"), "two");
    EXPECT_EQ(names(folder), (std::set<std::string>{"Mover.lua", "Mover2.lua"}));  // no temporary left

    const fs::path source = root.path() / "in" / "Tree.obj";
    writeFile(source, "v 0 0 0\n");
    const fs::path models = root.path() / "Assets" / "Models";
    // Copying follows the same numbering as writing, and copying one source twice gives two files,
    // even with equal contents.
    EXPECT_EQ(copyNewFile(source, models, "Tree", "obj"), models / "Tree.obj");
    EXPECT_EQ(copyNewFile(source, models, "Tree", "obj"), models / "Tree2.obj");
    EXPECT_EQ(readFile(models / "Tree2.obj"), "v 0 0 0\n");
}

TEST(NewProjectFiles, ANameTakenBeforeTheInstallIsKept) {
    TemporaryFolder root;
    const fs::path folder = root.path() / "Scripts";
    // The name is free when it is chosen; someone makes it while the text is
    // being produced. Their file stays, and the script moves to the next
    // name with a text that names the file it really landed in.
    std::vector<std::string> asked;
    // The callback runs once for each name tried. The first call gets "Mover" and creates that
    // very file, so the install finds the name taken and asks again with "Mover2". Returning the
    // stem in the text shows which call produced the bytes on disk.
    const fs::path written = writeNewNamedFile(folder, "Mover", "lua", [&](const std::string& stem) {
        asked.push_back(stem);
        if (asked.size() == 1) writeFile(folder / "Mover.lua", "theirs");
        return "module " + stem;
    });
    EXPECT_EQ(written, folder / "Mover2.lua");
    // Two calls prove that the text is produced again for the new name; reusing the first text
    // would leave "module Mover" inside Mover2.lua.
    EXPECT_EQ(asked, (std::vector<std::string>{"Mover", "Mover2"}));
    EXPECT_EQ(readFile(folder / "Mover.lua"), "theirs");
    EXPECT_EQ(readFile(folder / "Mover2.lua"), "module Mover2");
    // A link left at a name (even one that points nowhere) is a taken name.
    fs::create_symlink(root.path() / "nowhere", folder / "Mover3.lua");
    EXPECT_EQ(writeNewFile(folder, "Mover", "lua", "plain"), folder / "Mover4.lua");
    // symlink_status looks at the link itself. A check that follows links would report this one as
    // missing, and a writer relying on it would take the name as free.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "Mover3.lua")));
    EXPECT_EQ(names(folder), (std::set<std::string>{"Mover.lua", "Mover2.lua", "Mover3.lua", "Mover4.lua"}));
}

TEST(NewProjectFiles, AWriteThatFailsHalfwayLeavesNoTemporaryFile) {
    TemporaryFolder root;
    const fs::path folder = root.path() / "Models";
    const fs::path source = root.path() / "big.obj";
    // The source must be written before the limit is lowered, as its 64 KiB would hit that limit
    // too.
    writeFile(source, std::string(64 * 1024, 'v'));
    // Files may not grow past 1 KiB: the copy's writes fail with EFBIG (the
    // signal that would end the process is ignored for the duration).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit changes. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The messages are kept and compared only after the limit and the signal handler are restored,
    // as test output sent to a file falls under the same limit. If a call does not throw, its
    // string stays empty and the comparison fails.
    std::string copyError;
    std::string writeError;
    try {
        copyNewFile(source, folder, "big", "obj");
    } catch (const NewFileError& error) {
        copyError = error.what();
    }
    try {
        writeNewFile(folder, "big", "lua", std::string(4096, 'x'));
    } catch (const NewFileError& error) {
        writeError = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(copyError, "File too large");
    EXPECT_EQ(writeError, "File too large");
    // The listing throws for a missing folder, so this proves that the folder was made and that
    // both partly written temporaries were removed.
    EXPECT_TRUE(names(folder).empty());
}

TEST(NewProjectFiles, RefusalsLeaveNothingBehind) {
    TemporaryFolder root;
    const fs::path models = root.path() / "Models";
    fs::create_directories(models);
    // Only regular files are copied: a folder or a pipe is refused at once.
    fs::create_directories(root.path() / "folder.obj");
    EXPECT_THROW(copyNewFile(root.path() / "folder.obj", models, "folder", "obj"), NewFileError);
    const fs::path pipe = root.path() / "pipe.obj";
    // Opening a pipe for reading normally waits for a writer, and there is none here. The refusal
    // must come without such a wait, or the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    try {
        copyNewFile(pipe, models, "pipe", "obj");
        // Reached only when the copy did not throw; without it, the missing exception would go
        // unnoticed.
        ADD_FAILURE() << "a pipe was copied";
    } catch (const NewFileError& error) {
        EXPECT_STREQ(error.what(), "Not a regular file");
    }
    EXPECT_THROW(copyNewFile(root.path() / "missing.obj", models, "missing", "obj"), NewFileError);
    EXPECT_TRUE(names(models).empty());

    // Root bypasses the permission bits, so the write would succeed and this part would fail for
    // no reason.
    if (::geteuid() != 0) {
        // A folder that cannot be written: the system's words, and no file.
        fs::permissions(models, fs::perms::owner_read | fs::perms::owner_exec);
        // The source lies outside the read-only folder, so the refusal can come only from the
        // destination.
        writeFile(root.path() / "ok.obj", "v");
        try {
            copyNewFile(root.path() / "ok.obj", models, "ok", "obj");
            ADD_FAILURE() << "wrote into a read-only folder";
        } catch (const NewFileError& error) {
            EXPECT_STREQ(error.what(), "Permission denied");
        }
        // Deleting a file needs write permission on its folder, so full access returns before the
        // EXPECT that could report a leftover.
        fs::permissions(models, fs::perms::owner_all);
        EXPECT_TRUE(names(models).empty());
    }
}

}  // namespace
}  // namespace tovel::editor
