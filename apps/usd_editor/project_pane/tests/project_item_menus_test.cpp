// The Store item and material menus and the Store button as computed entry
// lists: which entries show, which are enabled, what choosing each does, and
// the button's caption, help and enabled state for each kind of item.

#include <gtest/gtest.h>

#include "apps/usd_editor/project_pane/project_item_menus.hpp"

namespace tovel::editor {
namespace {

StoreCatalogItem storeItem(std::string kind, std::optional<std::string> source = std::nullopt) {
    return {"store://item", "Thing", std::move(kind), "A thing", std::move(source), 0};
}

struct Recorder {
    std::vector<std::string> calls;
    std::string clipboard = "old";
    std::string status;

    StoreItemActions store() {
        StoreItemActions actions;
        actions.applyStoreMaterialToSelection = [this](const StoreCatalogItem& item) { calls.push_back("apply " + item.uri); };
        actions.buyStoreCatalogItem = [this](const StoreCatalogItem& item) { calls.push_back("buy " + item.uri); };
        actions.copyPlainText = [this](const std::string& text) { clipboard = text; };
        actions.setStatus = [this](std::string text) { status = std::move(text); };
        return actions;
    }
    MaterialAssetActions material() {
        MaterialAssetActions actions;
        actions.selectAsClick = [this](const UsdAsset& asset) { calls.push_back("select " + asset.path); };
        actions.applyMaterialAssetToSelection = [this](const UsdAsset& asset) { calls.push_back("apply " + asset.path); };
        actions.copyPlainText = [this](const std::string& text) { clipboard = text; };
        actions.setStatus = [this](std::string text) { status = std::move(text); };
        actions.removeMaterialAsset = [this](const UsdAsset& asset) { calls.push_back("remove " + asset.path); };
        actions.duplicateProjectAssets = [this](const std::vector<ProjectAssetItem>& assets) {
            calls.push_back("duplicate " + std::to_string(assets.size()));
        };
        actions.deleteProjectAssets = [this](const std::vector<ProjectAssetItem>& assets) {
            calls.push_back("delete " + std::to_string(assets.size()));
        };
        return actions;
    }
};

// "title" or "title (off)" or "-" or "title (destructive)".
std::vector<std::string> shape(const std::vector<ProjectMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const ProjectMenuEntry& entry : entries) {
        if (entry.role == ProjectMenuEntry::Role::divider) {
            out.push_back("-");
            continue;
        }
        std::string text = entry.title;
        if (entry.role == ProjectMenuEntry::Role::destructive) text += " (destructive)";
        if (!entry.enabled) text += " (off)";
        out.push_back(text);
    }
    return out;
}

const ProjectMenuEntry& titled(const std::vector<ProjectMenuEntry>& entries, const std::string& title) {
    for (const ProjectMenuEntry& entry : entries) {
        if (entry.title == title) return entry;
    }
    throw std::runtime_error("no entry " + title);
}

TEST(StoreItemButton, CaptionHelpAndEnabledFollowTheKind) {
    struct Case {
        StoreCatalogItem item;
        std::string caption, symbol, help, hoverHelp;
        bool enabled;
    };
    const Case cases[] = {
        {storeItem("MATERIAL"), "Use", "paintbrush.fill", "Preview on selected object",
         "Drag Thing onto an object to preview it", true},
        {storeItem("Script"), "Add", "plus", "Add to project", "Drag Thing onto the hierarchy to add it", true},
        {storeItem("mesh", "Meshes/crate.obj"), "Add", "plus", "Add to project",
         "Drag Thing onto the hierarchy to add it", true},
        {storeItem("mesh", " \n"), "Add", "plus", "Preview-only Store item", "A thing", false},
        {storeItem("mesh"), "Add", "plus", "Preview-only Store item", "A thing", false},
        {storeItem("texture", "Textures/a.png"), "Add", "plus", "Preview-only Store item", "A thing", false},
        {storeItem("font"), "Add", "plus", "Preview-only Store item", "A thing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.kind);
        const StoreItemButton button = storeItemButton(c.item);
        EXPECT_EQ(button.caption, c.caption);
        EXPECT_EQ(button.symbol, c.symbol);
        EXPECT_EQ(button.help, c.help);
        EXPECT_EQ(button.hoverHelp, c.hoverHelp);
        EXPECT_EQ(button.enabled, c.enabled);
    }
}

TEST(StoreItemButton, AMaterialIsAppliedAndAnythingElseBought) {
    Recorder recorder;
    runStoreItemAction(storeItem("Material"), recorder.store());
    runStoreItemAction(storeItem("script"), recorder.store());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"apply store://item", "buy store://item"}));
}

TEST(StoreItemMenu, EntriesAndTheirStatesByKindAndSceneSelection) {
    struct Case {
        StoreCatalogItem item;
        bool hasEntities;
        std::vector<std::string> shape;
    };
    const Case cases[] = {
        {storeItem("material"), true, {"Preview on Selection", "Copy Store Link"}},
        {storeItem("material"), false, {"Preview on Selection (off)", "Copy Store Link"}},
        {storeItem("script"), false, {"Add to Project", "Copy Store Link"}},
        {storeItem("mesh"), true, {"Add to Project (off)", "Copy Store Link"}},
        {storeItem("audio", "a.wav"), true, {"Add to Project (off)", "Copy Store Link"}},
    };
    Recorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.kind + (c.hasEntities ? " with entities" : " without"));
        EXPECT_EQ(shape(storeItemContextMenu(c.item, c.hasEntities, recorder.store())), c.shape);
    }
}

TEST(StoreItemMenu, ChoosingEntriesActsOnTheItem) {
    Recorder recorder;
    titled(storeItemContextMenu(storeItem("material"), true, recorder.store()), "Preview on Selection").action();
    titled(storeItemContextMenu(storeItem("script"), true, recorder.store()), "Add to Project").action();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"apply store://item", "buy store://item"}));
    titled(storeItemContextMenu(storeItem("script"), true, recorder.store()), "Copy Store Link").action();
    EXPECT_EQ(recorder.clipboard, "store://item");
    EXPECT_EQ(recorder.status, "Copied Store link");
}

UsdAsset material(std::string path) {
    UsdAsset asset;
    asset.path = std::move(path);
    asset.name = "Checker";
    asset.kind = "material";
    return asset;
}

TEST(MaterialMenu, OneTargetDeletesTheMaterialAndSeveralOfferTheBatchEntries) {
    const std::vector<ProjectAssetItem> three(3);
    struct Case {
        std::vector<ProjectAssetItem> contextual;
        bool hasEntities;
        std::vector<std::string> shape;
    };
    const Case cases[] = {
        {{}, true, {"Edit Material", "Apply to Selection", "Copy Path", "-", "Delete (destructive)"}},
        {{ProjectAssetItem{}}, false,
         {"Edit Material", "Apply to Selection (off)", "Copy Path", "-", "Delete (destructive)"}},
        {three, true,
         {"Edit Material", "Apply to Selection", "Copy Path", "-", "Duplicate 3 Assets", "Delete 3 Assets (destructive)"}},
    };
    Recorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contextual.size());
        EXPECT_EQ(shape(materialAssetContextMenu(material("/World/Looks/Checker"), c.contextual, c.hasEntities,
                                                 recorder.material())),
                  c.shape);
    }
}

TEST(MaterialMenu, ChoosingEntriesActsOnTheMaterialOrTheContextualAssets) {
    Recorder recorder;
    const UsdAsset checker = material("/World/Looks/Checker");
    const auto one = materialAssetContextMenu(checker, {}, true, recorder.material());
    for (const char* title : {"Edit Material", "Apply to Selection", "Delete", "Copy Path"}) titled(one, title).action();
    const auto several = materialAssetContextMenu(checker, std::vector<ProjectAssetItem>(3), true, recorder.material());
    titled(several, "Duplicate 3 Assets").action();
    titled(several, "Delete 3 Assets").action();
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"select /World/Looks/Checker", "apply /World/Looks/Checker",
                                        "remove /World/Looks/Checker", "duplicate 3", "delete 3"}));
    EXPECT_EQ(recorder.clipboard, "/World/Looks/Checker");
    EXPECT_EQ(recorder.status, "Copied material path");
}

TEST(MaterialMenu, AnEditNobodyInstalledIsDisabledNotSilent) {
    Recorder recorder;
    MaterialAssetActions actions = recorder.material();
    actions.applyMaterialAssetToSelection = {};
    actions.removeMaterialAsset = {};
    const auto entries = materialAssetContextMenu(material("/World/Looks/Checker"), {}, true, actions);
    EXPECT_EQ(shape(entries), (std::vector<std::string>{"Edit Material", "Apply to Selection (off)", "Copy Path", "-",
                                                        "Delete (destructive) (off)"}));
    EXPECT_FALSE(titled(entries, "Delete").action);
}

}  // namespace
}  // namespace tovel::editor
