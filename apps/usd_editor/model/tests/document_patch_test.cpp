// A document brought over to the stage after a structural edit (the window's
// path after every add, duplicate, move, removal or instancing change)
// against a document built afresh over that stage, along random runs of
// edits made by the local stage mirror; and the document it was brought
// over from, which shares the stage's prims and nodes, still shows the
// stage as it was before the edit.

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/tests/mirror_edits.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/stage_sharing.hpp"

namespace tovel::editor {
namespace {

// A tree `levels` deep, `fanOut` children per prim, every prim an entity of
// its own but each third one, which belongs to its parent's entity.
StageInspection generatedStage(int levels, int fanOut) {
    StageInspection stage;
    const auto add = [&](const std::string& path, const std::string& parent, const std::string& entity) {
        UsdPrimDetail detail;
        detail.path = path;
        detail.name = path.substr(path.rfind('/') + 1);
        detail.parent = parent;
        detail.typeName = "Xform";
        detail.entityPath = entity;
        stage.prims.push_back(detail);
        UsdPrimNode node;
        node.path = path;
        node.name = detail.name;
        node.parent = parent;
        node.typeName = "Xform";
        return node;
    };
    struct Level {
        static UsdPrimNode grow(const decltype(add)& make, const std::string& path, const std::string& parent,
                                const std::string& entity, int depth, int levels, int fanOut) {
            UsdPrimNode node = make(path, parent, entity);
            if (depth == levels) return node;
            for (int i = 0; i < fanOut; ++i) {
                const std::string child = path + "/N" + std::to_string(i);
                node.children.push_back(
                    grow(make, child, path, i % 3 == 2 ? entity : child, depth + 1, levels, fanOut));
            }
            return node;
        }
    };
    stage.rootPrims.push_back(Level::grow(add, "/World", "/", "/World", 0, levels, fanOut));
    return stage;
}

std::vector<std::string> treeOf(const SharedList<UsdPrimNode>& roots) {
    std::vector<std::string> lines;
    std::vector<std::pair<const UsdPrimNode*, int>> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(&*it, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        std::string badges;
        for (const std::string& badge : node->badges) badges += " " + badge;
        lines.push_back(std::string(depth, ' ') + node->path + " <" + node->parent + " " + node->name + badges);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.emplace_back(&*it, depth + 1);
    }
    return lines;
}

std::vector<std::string> primsOf(const PrimList& prims) {
    std::vector<std::string> lines;
    for (const UsdPrimDetail& prim : prims) {
        lines.push_back(prim.path + " <" + prim.parent + " " + prim.name + " entity " + prim.entityPath + " #" +
                        std::to_string(prim.entityId) + " components " + std::to_string(prim.components.size()));
    }
    return lines;
}

// Each table as key, the path of what it names, and how many hold the key;
// and each key's text is the text of what it names.
template <class Table, class Named>
std::map<std::string, std::tuple<std::string, std::uint32_t>> rowsOf(const Table& table, Named named) {
    std::map<std::string, std::tuple<std::string, std::uint32_t>> rows;
    for (const auto& [key, hit] : table) {
        const std::string& own = named(hit);
        EXPECT_EQ(key.data(), own.data()) << key;
        rows.emplace(std::string(key), std::make_tuple(own, hit.holders));
    }
    return rows;
}

void expectSameDocument(const EditorClientDocumentSnapshot& patched, const EditorClientDocumentSnapshot& fresh,
                        const std::string& step) {
    const auto byPath = [](const PrimTable::Hit& hit) -> const std::string& { return hit.prim->path; };
    const auto byEntity = [](const PrimTable::Hit& hit) -> const std::string& { return hit.prim->entityPath; };
    const auto byNode = [](const HierarchyNodeIndex::Hit& hit) -> const std::string& { return hit.node->path; };
    EXPECT_EQ(rowsOf(patched.primsByPath, byPath), rowsOf(fresh.primsByPath, byPath)) << step;
    EXPECT_EQ(rowsOf(patched.primsByEntityPath, byEntity), rowsOf(fresh.primsByEntityPath, byEntity)) << step;
    EXPECT_EQ(rowsOf(patched.hierarchyNodesByPath.entries(), byNode),
              rowsOf(fresh.hierarchyNodesByPath.entries(), byNode))
        << step;
    // Each path and entity is found as the patched document's own record,
    // the last of it in the list; each node path as the patched tree's own
    // node, the last of it in pre-order.
    std::map<std::string, const UsdPrimDetail*> lastOfPath;
    std::map<std::string, const UsdPrimDetail*> lastOfEntity;
    for (const UsdPrimDetail& prim : patched.stage.prims) {
        lastOfPath[prim.path] = &prim;
        if (!prim.entityPath.empty()) lastOfEntity[prim.entityPath] = &prim;
    }
    for (const auto& [path, prim] : lastOfPath) EXPECT_EQ(patched.prim(path), prim) << step << " " << path;
    for (const auto& [entity, prim] : lastOfEntity) EXPECT_EQ(patched.primOfEntity(entity), prim) << step << " " << entity;
    std::map<std::string, const UsdPrimNode*> lastNode;
    std::vector<const UsdPrimNode*> stack;
    for (auto it = patched.stage.rootPrims.rbegin(); it != patched.stage.rootPrims.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
        const UsdPrimNode* node = stack.back();
        stack.pop_back();
        lastNode[node->path] = node;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
    }
    EXPECT_EQ(lastNode.size(), patched.hierarchyNodesByPath.size()) << step;
    for (const auto& [path, node] : lastNode) EXPECT_EQ(patched.hierarchyNodesByPath.find(path), node) << step << " " << path;
    EXPECT_EQ(*patched.defaultCollapsedHierarchyPaths, *fresh.defaultCollapsedHierarchyPaths) << step;
    // What the project, the stage's assets and its Store catalogue decide.
    EXPECT_EQ(patched.projectAssets, fresh.projectAssets) << step;
    EXPECT_EQ(patched.projectAssetsByPath, fresh.projectAssetsByPath) << step;
    EXPECT_EQ(patched.projectAssetsByFolder, fresh.projectAssetsByFolder) << step;
    EXPECT_EQ(patched.projectFolders, fresh.projectFolders) << step;
    EXPECT_EQ(patched.projectAssetDropBoundsByPath, fresh.projectAssetDropBoundsByPath) << step;
    EXPECT_EQ(patched.materialAssets, fresh.materialAssets) << step;
    EXPECT_EQ(patched.materialAssetsByPath, fresh.materialAssetsByPath) << step;
    EXPECT_EQ(patched.stageAssetsByProjectAssetPath, fresh.stageAssetsByProjectAssetPath) << step;
    EXPECT_EQ(patched.storeLinkedStageAssetsByProjectAssetPath, fresh.storeLinkedStageAssetsByProjectAssetPath)
        << step;
    EXPECT_EQ(patched.sortedStoreItems, fresh.sortedStoreItems) << step;
    EXPECT_EQ(patched.storeItemsByURI, fresh.storeItemsByURI) << step;
}

// A project of a few meshes and materials, some of which the stage uses.
std::vector<ProjectAssetItem> projectOf() {
    std::vector<ProjectAssetItem> items;
    for (const char* name : {"rock.usdc", "Tree.usdc", "bark.material", "moss.material"}) {
        ProjectAssetItem item;
        item.name = name;
        item.folder = std::string(name).ends_with(".material") ? "Materials" : "Meshes";
        item.path = item.folder + "/" + name;
        item.kind = std::string(name).ends_with(".material") ? "Material" : "USD";
        items.push_back(item);
    }
    return items;
}

UsdAsset stageAsset(const std::string& name, const std::string& kind, const std::string& source) {
    UsdAsset asset;
    asset.id = std::hash<std::string>{}(name) % 100000;
    asset.path = "/World/TovelAssets/" + name;
    asset.name = name;
    asset.kind = kind;
    asset.source = source;
    asset.hasBoundsMetadata = true;
    asset.boundsDimensions = {1.0, 2.0, 3.0};
    return asset;
}

StoreCatalogItem storeItem(const std::string& name) {
    StoreCatalogItem item;
    item.uri = "tovel-store://items/" + name;
    item.name = name;
    item.kind = "USD";
    return item;
}

struct Case {
    const char* name;
    unsigned seed;
    int levels;
    int fanOut;
    int steps;
};

class DocumentPatch : public ::testing::TestWithParam<Case> {};

TEST_P(DocumentPatch, MatchesADocumentBuiltAfreshAndLeavesTheFirstAsItWas) {
    const Case& c = GetParam();
    std::mt19937 random(c.seed);
    StageInspection stage = generatedStage(c.levels, c.fanOut);
    stage.assets = {stageAsset("Bark", "material", "Materials/bark.material"), stageAsset("Rock", "mesh", "Meshes/rock.usdc")};
    stage.storeCatalog = {storeItem("Bench")};
    std::vector<ProjectAssetItem> project = projectOf();
    auto shown = std::make_unique<EditorClientDocumentSnapshot>(makeSnapshot(stage, project));
    int made = 0;
    for (int step = 0; step < c.steps; ++step) {
        const std::vector<std::string> treeBefore = treeOf(shown->stage.rootPrims);
        const std::vector<std::string> primsBefore = primsOf(shown->stage.prims);
        const std::string& target = stage.prims[random() % stage.prims.size()].path;
        const std::string path = target;  // the edits below may free the prim it names
        std::string what;
        const std::string destination = stage.prims[random() % stage.prims.size()].path;
        const unsigned kind = random() % 8;
        switch (kind) {
            case 0:
            case 1:
                what = testing::makeMirrorEdit(stage, testing::MirrorEdit::add, path, destination, made);
                if (random() % 2 == 0) {
                    applyCreatedPrimIdentities(
                        stage, std::vector<EditClientCreatedPrim>{{path + "/Added" + std::to_string(made - 1), 1000u + step}});
                }
                break;
            case 2:
            case 3:
            case 4:
            case 5: {
                const testing::MirrorEdit edits[] = {testing::MirrorEdit::duplicate, testing::MirrorEdit::move,
                                                     testing::MirrorEdit::rename, testing::MirrorEdit::remove};
                what = testing::makeMirrorEdit(stage, edits[kind - 2], path, destination, made);
                break;
            }
            case 6:
                // An asset edited (a material's colour), added or gone, with
                // the prims as they were.
                switch (random() % 3) {
                    case 0:
                        what = "asset edited";
                        if (!stage.assets.empty()) stage.assets[random() % stage.assets.size()].baseColor[0] += 0.25;
                        break;
                    case 1:
                        what = "asset added";
                        stage.assets.push_back(random() % 2 == 0
                                                   ? stageAsset("Moss" + std::to_string(made++), "material",
                                                                "Materials/moss.material")
                                                   : stageAsset("Tree" + std::to_string(made++), "mesh",
                                                                "Meshes/Tree.usdc"));
                        break;
                    default:
                        what = "asset gone";
                        if (!stage.assets.empty()) stage.assets.erase(stage.assets.begin() + random() % stage.assets.size());
                        break;
                }
                break;
            default:
                what = "Store catalogue changed";
                if (random() % 2 == 0 || stage.storeCatalog.empty()) {
                    stage.storeCatalog.insert(stage.storeCatalog.begin(), storeItem("Item" + std::to_string(made++)));
                } else {
                    stage.storeCatalog.pop_back();
                }
                break;
        }
        // Now and then the project changes with the stage (an asset
        // imported, a file taken away, one in a new folder) and the
        // document is brought over with the new project.
        const bool projectChanged = random() % 5 == 0;
        if (projectChanged) {
            ProjectAssetItem item;
            switch (random() % 3) {
                case 0:
                    item.name = "Imported" + std::to_string(made++) + ".usdc";
                    item.folder = "Meshes";
                    item.kind = "USD";
                    item.path = "Meshes/" + item.name;
                    project.push_back(item);
                    what += ", a mesh imported";
                    break;
                case 1:
                    item.name = "moss" + std::to_string(made++) + ".material";
                    item.folder = "Materials/New";
                    item.kind = "Material";
                    item.path = "Materials/New/" + item.name;
                    project.insert(project.begin(), item);
                    what += ", a material in a new folder";
                    break;
                default:
                    if (!project.empty()) project.erase(project.begin() + random() % project.size());
                    what += ", a project file taken away";
                    break;
            }
        }
        const std::string label = "step " + std::to_string(step) + ": " + what;
        auto patched = std::make_unique<EditorClientDocumentSnapshot>(
            projectChanged ? withStageAndProject(*shown, stage, project) : withStage(*shown, stage));
        const EditorClientDocumentSnapshot fresh = makeSnapshot(stage, project);
        expectSameDocument(*patched, fresh, label);
        EXPECT_EQ(treeOf(patched->stage.rootPrims), treeOf(fresh.stage.rootPrims)) << label;
        // The stage the window showed before the edit is still what it was.
        ASSERT_EQ(treeOf(shown->stage.rootPrims), treeBefore) << label;
        ASSERT_EQ(primsOf(shown->stage.prims), primsBefore) << label;
        shown = std::move(patched);
        if (::testing::Test::HasFailure()) return;
    }
}

// A tree that names one path twice (not one the server sends, but one a
// document must still index as a build would).
TEST(DocumentPatchRepeats, ARepeatedPathIsIndexedAsABuildWouldIndexIt) {
    StageInspection stage = generatedStage(1, 3);
    UsdPrimNode twin = stage.rootPrims[0].children[1];
    twin.children.push_back(stage.rootPrims[0].children[0]);
    stage.rootPrims.edit(0).children.push_back(twin);
    stage.prims.push_back(stage.prims[2]);
    const EditorClientDocumentSnapshot shown = makeSnapshot(stage, {});
    for (const std::string& removed : {std::string("/World/N1"), std::string("/World/N0")}) {
        StageInspection edited = stage;
        removePrimFromLocalStage(edited, removed);
        const EditorClientDocumentSnapshot patched = withStage(shown, edited);
        expectSameDocument(patched, makeSnapshot(edited, {}), "remove " + removed);
    }
    PrimAtomicOperation add;
    add.kind = PrimOperationKind::add;
    add.parentPath = "/World/N1";
    add.primName = "Added";
    StageInspection edited = stage;
    ASSERT_TRUE(insertPrimInLocalStage(edited, add, ""));
    expectSameDocument(withStage(shown, edited), makeSnapshot(edited, {}), "add under the twin");
}

// A cube named Added under `parent`, as the window adds one.
PrimAtomicOperation cubeAdded(const std::string& parent) {
    PrimAtomicOperation add;
    add.kind = PrimOperationKind::add;
    add.parentPath = parent;
    add.primName = "Added";
    add.primitiveKind = "cube";
    return add;
}

// The builder's rebuild after a patch: from the published document, with the
// identities the server gave since and the assets just created, it makes the
// document a build afresh would, by bringing the published one over when its
// project is current and by indexing the project it is given otherwise.
TEST(DocumentRebuildAfterPatch, EqualsABuildAfresh) {
    StageInspection stage = generatedStage(3, 3);
    stage.assets = {stageAsset("Bark", "material", "Materials/bark.material")};
    const std::vector<ProjectAssetItem> project = projectOf();
    const EditorClientDocumentSnapshot shown = makeSnapshot(stage, project);
    ASSERT_TRUE(insertPrimInLocalStage(stage, cubeAdded("/World/N1/N2"), ""));
    const auto patched = std::make_shared<const EditorClientDocumentSnapshot>(withStage(shown, stage));
    const std::vector<EditClientCreatedPrim> identities{{"/World/N1/N2/Added", 4242u}};
    const UsdAsset created = stageAsset("Moss", "material", "Materials/moss.material");

    StageInspection expected = stage;
    applyCreatedPrimIdentities(expected, identities);
    expected.assets.push_back(created);
    std::vector<ProjectAssetItem> otherProject = project;
    otherProject.pop_back();
    for (const bool current : {true, false}) {
        EditorClientDocumentBuildInput input;
        input.published = patched;
        input.createdPrimIdentities = {identities};
        input.pendingCreatedAssets = {created};
        input.publishedProjectCurrent = current;
        if (!current) input.projectAssets = otherProject;
        const auto built = EditorClientDocumentBuilder::build(std::move(input));
        ASSERT_TRUE(built);
        const std::string label = current ? "project current" : "project changed";
        ASSERT_NE(built->prim("/World/N1/N2/Added"), nullptr) << label;
        EXPECT_EQ(built->prim("/World/N1/N2/Added")->entityId, 4242u) << label;
        expectSameDocument(*built, makeSnapshot(expected, current ? project : otherProject), label);
    }
    // The published document still shows the patch as it was published.
    EXPECT_EQ(patched->stage.assets.size(), 1u);
    EXPECT_NE(patched->prim("/World/N1/N2/Added")->entityId, 4242u);
}

// The stage as a reply decodes it: every record made anew.
StageInspection decodedAnew(const StageInspection& stage) {
    OrderedJson json;
    to_json(json, stage);
    StageInspection decoded;
    from_json(Json::parse(json.dump()), decoded);
    return decoded;
}

// A stage read again from the server, with a prim changed, one added and one
// removed there, shares every other record with the stage shown; the
// builder then makes from it, with the shown document as its base, the
// document a build afresh makes, whether the project is current or not and
// whether the stage shares much or nothing.
TEST(DocumentRebuildAfterRefresh, AStageReadAgainSharesWhatItDidNotChangeAndBuildsAsAFreshBuild) {
    StageInspection stage = generatedStage(3, 3);
    stage.assets = {stageAsset("Bark", "material", "Materials/bark.material")};
    const std::vector<ProjectAssetItem> project = projectOf();
    const auto shown = std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(stage, project));

    StageInspection read = decodedAnew(stage);
    for (std::size_t i = 0; i < read.prims.size(); ++i) {
        if (read.prims[i].path == "/World/N1/N0") read.prims.edit(i).typeName = "Scope";
    }
    ASSERT_TRUE(insertPrimInLocalStage(read, cubeAdded("/World/N2"), ""));
    ASSERT_TRUE(removePrimFromLocalStage(read, "/World/N2/N1"));
    const StageInspection expected = decodedAnew(read);
    shareUnchangedRecords(read, shown->stage.rootPrims, shown->stage.prims);
    expectSameDocument(makeSnapshot(read, project), makeSnapshot(expected, project), "shared");

    // Shared: the untouched subtree under /World/N0 whole, and every flat
    // prim but the changed and the added one; /World itself lost a child.
    ASSERT_EQ(read.rootPrims.size(), 1u);
    EXPECT_EQ(read.rootPrims[0].children.record(0), shown->stage.rootPrims[0].children.record(0));
    EXPECT_NE(read.rootPrims.record(0), shown->stage.rootPrims.record(0));
    std::size_t shared = 0;
    std::unordered_set<const UsdPrimDetail*> shownPrims;
    for (const UsdPrimDetail& prim : shown->stage.prims) shownPrims.insert(&prim);
    for (const UsdPrimDetail& prim : read.prims) {
        const bool same = shownPrims.count(&prim) != 0;
        shared += same ? 1 : 0;
        if (prim.path == "/World/N1/N0" || prim.path == "/World/N2/Added") {
            EXPECT_FALSE(same) << prim.path;
        }
    }
    EXPECT_EQ(shared, read.prims.size() - 2);

    std::vector<ProjectAssetItem> otherProject = project;
    otherProject.pop_back();
    const StageInspection unshared = decodedAnew(read);
    for (const bool current : {true, false}) {
        for (const StageInspection* given : {static_cast<const StageInspection*>(&read), &unshared}) {
            EditorClientDocumentBuildInput input;
            input.stage = *given;
            input.base = shown;
            input.publishedProjectCurrent = current;
            if (!current) input.projectAssets = otherProject;
            const auto built = EditorClientDocumentBuilder::build(std::move(input));
            ASSERT_TRUE(built);
            expectSameDocument(*built, makeSnapshot(expected, current ? project : otherProject),
                               std::string(current ? "project current" : "project changed") +
                                   (given == &read ? ", shared" : ", unshared"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, DocumentPatch,
                         ::testing::Values(Case{"Shallow", 11, 2, 3, 300}, Case{"Deep", 12, 5, 3, 300},
                                           Case{"Wide", 13, 2, 40, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovel::editor
