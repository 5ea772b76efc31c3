// The project asset, Store item and material menus and the Store button as
// computed entry lists: which entries show, which are enabled, what choosing each does, and
// the button's caption, help and enabled state for each kind of item.

#include <gtest/gtest.h>

#include "apps/usd_editor/project_pane/project_item_menus.hpp"

namespace tovel::editor {
namespace {

StoreCatalogItem storeItem(std::string kind, std::optional<std::string> source = std::nullopt) {
    return {"store://item", "Thing", std::move(kind), "A thing", std::move(source), 0};
}

// Stands in for the editor behind the Store and material menus: each callback writes here instead
// of changing a project. The callbacks capture this, so a Recorder must stay in place and outlive
// every actions object and menu entry made from it. The clipboard starts as "old", so a copy that
// never ran cannot pass for one that did.
struct Recorder {
    std::vector<std::string> calls;
    std::string clipboard = "old";
    std::string status;

    // Each call returns a fresh set of callbacks, but all of them write to this one recorder.
    // Tests can therefore build several menus in a row and still read a single ordered call list.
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
        // The batch callbacks log just the number of assets, so a test sees how many were handed
        // over but not which ones.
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
        // A divider is reduced to "-" whatever its title or enabled state. Exactly one string
        // comes out per entry, which deepShape relies on to match strings to entries by index.
        if (entry.role == ProjectMenuEntry::Role::divider) {
            out.push_back("-");
            continue;
        }
        std::string text = entry.title;
        // The role suffix goes on before the state suffix, so a disabled delete entry reads
        // "Delete (destructive) (off)". Expected lists must use that order.
        if (entry.role == ProjectMenuEntry::Role::destructive) text += " (destructive)";
        if (!entry.enabled) text += " (off)";
        out.push_back(text);
    }
    return out;
}

// Returns a reference into the caller's vector, taking the first entry with that title. When the
// argument is a temporary, the reference lasts only to the end of the full statement, so callers
// either choose the action at once or keep the menu in a named variable.
const ProjectMenuEntry& titled(const std::vector<ProjectMenuEntry>& entries, const std::string& title) {
    for (const ProjectMenuEntry& entry : entries) {
        if (entry.title == title) return entry;
    }
    // Throwing makes a missing title fail the running test with that title in the message, instead
    // of going on with an entry that does not exist.
    throw std::runtime_error("no entry " + title);
}

TEST(StoreItemButton, CaptionHelpAndEnabledFollowTheKind) {
    struct Case {
        StoreCatalogItem item;
        std::string caption, symbol, help, hoverHelp;
        bool enabled;
    };
    // The upper-case "MATERIAL" and capitalised "Script" rows pin down that kinds match regardless
    // of case. A mesh is enabled only by a source with visible text: " \n" behaves like no source
    // at all. A texture stays preview-only even with a source. Disabled rows show the item's own
    // description as hover help, since there is nothing to drag.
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

// Checks the dispatch behind the button: each run must reach exactly one callback, so two runs
// leave two calls. The capital M again shows that case does not matter.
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
    // The scene selection matters to the material entry, which needs something to be applied to; a
    // script can be added with nothing selected. The mesh without a source and the audio item with
    // one are both off despite a selection, so a selection cannot rescue an item that is
    // preview-only.
    const Case cases[] = {
        {storeItem("material"), true, {"Preview on Selection", "Copy Store Link"}},
        {storeItem("material"), false, {"Preview on Selection (off)", "Copy Store Link"}},
        {storeItem("script"), false, {"Add to Project", "Copy Store Link"}},
        {storeItem("mesh"), true, {"Add to Project (off)", "Copy Store Link"}},
        {storeItem("audio", "a.wav"), true, {"Add to Project (off)", "Copy Store Link"}},
    };
    // No action is chosen in this test. The recorder is here so that the menus are built with
    // every callback installed, which leaves kind and selection as the reasons for an entry being
    // off.
    Recorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.kind + (c.hasEntities ? " with entities" : " without"));
        EXPECT_EQ(shape(storeItemContextMenu(c.item, c.hasEntities, recorder.store())), c.shape);
    }
}

TEST(StoreItemMenu, ChoosingEntriesActsOnTheItem) {
    Recorder recorder;
    // The menu is a temporary that lives until the end of this statement, so the chained action
    // runs while its entry still exists. The actions object passed in is a temporary too.
    titled(storeItemContextMenu(storeItem("material"), true, recorder.store()), "Preview on Selection").action();
    titled(storeItemContextMenu(storeItem("script"), true, recorder.store()), "Add to Project").action();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"apply store://item", "buy store://item"}));
    // Copying goes to the clipboard and the status line, not to the call list, so it can follow
    // the check on calls without disturbing it.
    titled(storeItemContextMenu(storeItem("script"), true, recorder.store()), "Copy Store Link").action();
    EXPECT_EQ(recorder.clipboard, "store://item");
    EXPECT_EQ(recorder.status, "Copied Store link");
}

// Makes a stage material whose path is the part that varies. The path is what the recorder logs
// and what Copy Path is expected to put on the clipboard.
UsdAsset material(std::string path) {
    UsdAsset asset;
    asset.path = std::move(path);
    asset.name = "Checker";
    asset.kind = "material";
    return asset;
}

TEST(MaterialMenu, OneTargetDeletesTheMaterialAndSeveralOfferTheBatchEntries) {
    // Default-constructed items are enough, because the batch titles depend on the count alone:
    // three items give "Duplicate 3 Assets" and "Delete 3 Assets".
    const std::vector<ProjectAssetItem> three(3);
    struct Case {
        std::vector<ProjectAssetItem> contextual;
        bool hasEntities;
        std::vector<std::string> shape;
    };
    // An empty contextual list and a list of one both give the plain Delete entry with no
    // Duplicate. Three assets replace it with the two batch entries. The middle row also shows
    // that Apply to Selection stays visible but off when no entities are selected.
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
    // Copy Path logs no call, so these four choices add three calls. Delete must arrive as
    // "remove" with the material's path, not as a batch delete.
    for (const char* title : {"Edit Material", "Apply to Selection", "Delete", "Copy Path"}) titled(one, title).action();
    // The list of three is a temporary that is gone before the next statement, so the entries must
    // hold their own copy for the later actions to report 3.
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
    // An unset callback must leave its entry in the menu but switched off. Here entities are
    // selected, so the missing callback is the only reason for Apply to Selection to be off.
    actions.applyMaterialAssetToSelection = {};
    actions.removeMaterialAsset = {};
    const auto entries = materialAssetContextMenu(material("/World/Looks/Checker"), {}, true, actions);
    EXPECT_EQ(shape(entries), (std::vector<std::string>{"Edit Material", "Apply to Selection (off)", "Copy Path", "-",
                                                        "Delete (destructive) (off)"}));
    // Beyond looking disabled, the entry must carry no action at all, so code that tests the
    // action before calling it also sees that there is nothing to run.
    EXPECT_FALSE(titled(entries, "Delete").action);
}

// --- Project asset menu --------------------------------------------------

ProjectAssetItem projectAsset(std::string path, std::string kind, std::optional<std::string> classType = std::nullopt,
                              bool abstract = false, std::string baseIdentifier = {}) {
    ProjectAssetItem item;
    item.path = path;
    // Takes the file name after the last slash: "Models/Crate.usdz" gives "Crate.usdz". For a path
    // without a slash, rfind returns npos, and adding 1 wraps to 0, so the whole path becomes the
    // name.
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = std::move(kind);
    // A descriptor is attached only when a class type is given; without one the item is a plain
    // file, and the abstract and base arguments have no effect. The identifier is "id:" plus the
    // path, so a test can name a base class by writing that string itself.
    if (classType) {
        ProjectAssetDescriptorInfo descriptor;
        descriptor.identifier = "id:" + path;
        descriptor.assetType = *classType;
        descriptor.abstract = abstract;
        descriptor.baseIdentifier = std::move(baseIdentifier);
        item.descriptor = descriptor;
    }
    return item;
}

// The counterpart of Recorder for project assets, with the same need to outlive the menus built
// from it. liveRecord is what a record lookup returns; it starts empty, so a lookup finds nothing
// until a test sets it.
struct AssetMenuRecorder {
    std::vector<std::string> calls;
    std::string clipboard;
    std::string status;
    std::optional<ProjectAssetPresentationRecord> liveRecord;

    ProjectAssetActions actions() {
        ProjectAssetActions a;
        // Makes a callback that logs a fixed word and the asset's path. The inner lambda copies
        // name and this, because both this helper and its parameter are gone by the time a menu
        // entry runs.
        auto call = [this](std::string name) {
            return [this, name](const ProjectAssetItem& asset) { calls.push_back(name + " " + asset.path); };
        };
        auto many = [this](std::string name) {
            return [this, name](const std::vector<ProjectAssetItem>& assets) {
                calls.push_back(name + " " + std::to_string(assets.size()));
            };
        };
        a.showStore = [this] { calls.push_back("show store"); };
        a.updateStoreLinkedAsset = call("update");
        a.breakStoreLink = call("break");
        a.createVariant = call("variant");
        a.createEmptyVariant = call("empty variant");
        a.createAbstractSubclass = call("subclass");
        a.setDescriptorAbstract = [this](const ProjectAssetItem& asset, bool abstract) {
            calls.push_back(std::string(abstract ? "abstract " : "concrete ") + asset.path);
        };
        a.setDescriptorBase = [this](const ProjectAssetItem& asset, const std::optional<ProjectAssetItem>& base) {
            // A missing base is logged as "none", which sets clearing the base apart from choosing
            // one.
            calls.push_back("base " + asset.path + " " + (base ? base->path : "none"));
        };
        a.openUsdAsset = call("open");
        // Ignores its argument and reads liveRecord at the time of the call, so a change made
        // after a menu was built is seen by entries that already exist.
        a.projectAssetRecord = [this](const std::string&) { return liveRecord; };
        a.applyMaterialAssetToSelection = [this](const UsdAsset& m) { calls.push_back("apply " + m.path); };
        a.addToScene = call("add");
        a.openProjectAssetInFileManager = call("reveal");
        a.duplicateProjectAssets = many("duplicate");
        a.replaceProjectAsset = call("replace");
        a.deleteProjectAssets = many("delete");
        a.copyPlainText = [this](const std::string& text) { clipboard = text; };
        a.setStatus = [this](std::string text) { status = std::move(text); };
        return a;
    }
};

// Sub-menus read "Set Base > a | b".
std::vector<std::string> deepShape(const std::vector<ProjectMenuEntry>& entries) {
    std::vector<std::string> out = shape(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].role != ProjectMenuEntry::Role::submenu) continue;
        std::string joined;
        // The separator is left out before the first child. Children "Other.usda", a divider and
        // "No Base" give "Set Base > Other.usda | - | No Base". Only one level of children is
        // expanded.
        for (const std::string& child : shape(entries[i].children)) joined += (joined.empty() ? "" : " | ") + child;
        out[i] += " > " + joined;
    }
    return out;
}

// Builds a record linked to the Store, with or without the catalog item itself. With the item,
// menu and status can use its name, "Wooden Crate"; without it, only the URI is left to show.
ProjectAssetPresentationRecord storeLinkedRecord(const ProjectAssetItem& asset, bool withItem) {
    ProjectAssetPresentationRecord record;
    record.asset = asset;
    UsdAsset linked;
    linked.storeURI = "store://crate";
    record.storeLinkedAsset = linked;
    if (withItem) record.storeItem = StoreCatalogItem{"store://crate", "Wooden Crate", "mesh", "", std::nullopt, 0};
    return record;
}

// Builds a record whose asset is also present on the stage. The stage path is fixed, whichever
// asset is passed in.
ProjectAssetPresentationRecord stageRecord(const ProjectAssetItem& asset) {
    ProjectAssetPresentationRecord record;
    record.asset = asset;
    UsdAsset stage;
    stage.path = "/World/Looks/Red";
    record.stageAsset = stage;
    return record;
}

// The closing entries for a single asset outside local mode. Most expected lists end with it, so a
// change to these shared entries is made here once.
const std::vector<std::string> kTail{"Copy Path", "-", "Duplicate", "Replace...", "Delete (destructive)"};

std::vector<std::string> withTail(std::vector<std::string> head, const std::vector<std::string>& tail = kTail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(ProjectAssetMenu, EntriesFollowTheAssetsShape) {
    const ProjectAssetItem crate = projectAsset("Models/Crate.usdz", "USDZ");
    const ProjectAssetItem checker = projectAsset("Textures/Checker.png", "Image");
    const ProjectAssetItem otherPrefab = projectAsset("Prefabs/Other.usda", "USD", "prefab");
    const ProjectAssetItem red = projectAsset("Materials/Red.usda", "USD", "material");
    struct Case {
        std::string name;
        ProjectAssetItem asset;
        ProjectAssetMenuContext context;
        std::vector<std::string> shape;
    };
    // Defaults describe the barest situation: no record, nothing selected and no other classes.
    // Each row then states just what makes it differ.
    auto context = [](std::optional<ProjectAssetPresentationRecord> record = std::nullopt, bool entities = false,
                      std::vector<ProjectAssetItem> descriptors = {}) {
        ProjectAssetMenuContext c;
        c.record = std::move(record);
        c.sceneSelectionHasEntities = entities;
        c.descriptorAssets = std::move(descriptors);
        return c;
    };
    // Used for the class types in the loop below, whose replace entry reads "Replace Content...";
    // prefab and material classes keep the "Replace..." of the common tail.
    const std::vector<std::string> classTail{"Copy Path", "-", "Duplicate", "Replace Content...",
                                             "Delete (destructive)"};
    // Apply to Selection needs a concrete material, a stage record and selected entities together;
    // each material row that is off lacks one of them. Abstract prefabs lose Add to Scene. Set
    // Base offers the other prefab but not the material, so candidates must share the class type.
    // A file that fits no class has the tail alone, with no divider in front.
    std::vector<Case> cases{
        {"store-linked with its item", crate, context(storeLinkedRecord(crate, true)),
         withTail({"Show in Store", "Update from Store", "Break Store Link", "-", "Create Variant from This Asset", "-",
                   "Add to Scene"})},
        {"store-linked without its item", crate, context(storeLinkedRecord(crate, false)),
         withTail({"Show Store Link", "Break Store Link", "-", "Create Variant from This Asset", "-", "Add to Scene"})},
        {"an image", checker, context(), withTail({"Create Variant from This Asset", "-"})},
        {"no class fits", projectAsset("Data/notes.txt", "File"), context(), withTail({})},
        {"audio", projectAsset("Sounds/Ping.wav", "Audio"), context(),
         withTail({"Create Variant from This Asset", "-", "Add to Scene"})},
        {"a prefab class", projectAsset("Prefabs/Tree.usda", "USD", "prefab"), context(),
         withTail({"Create Variant", "Create Abstract Subclass", "Make Abstract", "Set Base > No compatible classes (off)",
                   "-", "Open", "Add to Scene"})},
        {"an abstract prefab class", projectAsset("Prefabs/Tree.usda", "USD", "prefab", true, "id:base"),
         context(std::nullopt, false, {otherPrefab, red}),
         withTail({"Create Variant", "Create Abstract Subclass", "Make Concrete", "Set Base > Other.usda | - | No Base",
                   "-", "Open"})},
        {"an abstract material class", projectAsset("Materials/Base.usda", "USD", "material", true),
         context(stageRecord(red), true),
         withTail({"Create Variant", "Create Abstract Subclass", "Make Concrete", "Set Base > No compatible classes (off)",
                   "-", "Apply to Selection (off)"})},
        {"a material on the stage, nothing selected", red, context(stageRecord(red), false),
         withTail({"Create Variant", "Create Abstract Subclass", "Make Abstract", "Set Base > No compatible classes (off)",
                   "-", "Apply to Selection (off)"})},
        {"a material not on the stage", red, context(std::nullopt, true),
         withTail({"Create Variant", "Create Abstract Subclass", "Make Abstract", "Set Base > No compatible classes (off)",
                   "-", "Apply to Selection (off)"})},
        {"a material on the stage, prims selected", red, context(stageRecord(red), true),
         withTail({"Create Variant", "Create Abstract Subclass", "Make Abstract", "Set Base > No compatible classes (off)",
                   "-", "Apply to Selection"})},
    };
    for (const std::string type : {"mesh", "texture", "sound", "font", "script", "animation"}) {
        cases.push_back({"a " + type + " class", projectAsset("Classes/" + type + ".usda", "USD", type), context(),
                         withTail({"Create Variant from File\u2026", "Create Empty Variant", "Create Abstract Subclass",
                                   "Make Abstract", "Set Base > No compatible classes (off)", "-", "Add to Scene"},
                                  classTail)});
    }
    AssetMenuRecorder recorder;
    for (const Case& c : cases) {
        EXPECT_EQ(deepShape(projectAssetContextMenu(c.asset, c.context, recorder.actions())), c.shape) << c.name;
    }
}

TEST(ProjectAssetMenu, LocalModeAndSeveralAssetsChangeTheFileAndEditGroups) {
    AssetMenuRecorder recorder;
    const ProjectAssetItem checker = projectAsset("Textures/Checker.png", "Image");
    ProjectAssetMenuContext context;
    context.localMode = true;
    // The clicked asset is part of the contextual list, so the count in the titles is 3, not 4.
    context.contextual = {checker, projectAsset("Textures/B.png", "Image"), projectAsset("Textures/C.png", "Image")};
    const auto entries = projectAssetContextMenu(checker, context, recorder.actions());
    EXPECT_EQ(shape(entries), (std::vector<std::string>{"Create Variant from This Asset", "-", "Copy Path",
                                                        "Open in File Manager", "-", "Duplicate 3 Assets", "Replace...",
                                                        "Delete 3 Assets (destructive)"}));
    // Duplicate and delete receive the whole list, while replace, reveal and copy act on the
    // clicked asset alone. The expected calls follow the order of this loop, not the order of the
    // menu.
    for (const char* title : {"Duplicate 3 Assets", "Replace...", "Delete 3 Assets", "Open in File Manager", "Copy Path"}) {
        titled(entries, title).action();
    }
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"duplicate 3", "replace Textures/Checker.png", "delete 3",
                                                        "reveal Textures/Checker.png"}));
    EXPECT_EQ(recorder.clipboard, "Textures/Checker.png");
    EXPECT_EQ(recorder.status, "Copied asset path");
}

TEST(ProjectAssetMenu, ChoosingEntriesCallsTheirOperations) {
    AssetMenuRecorder recorder;
    const ProjectAssetItem crate = projectAsset("Models/Crate.usdz", "USDZ");
    ProjectAssetMenuContext linked;
    linked.record = storeLinkedRecord(crate, true);
    auto entries = projectAssetContextMenu(crate, linked, recorder.actions());
    for (const char* title : {"Show in Store", "Update from Store", "Break Store Link", "Create Variant from This Asset",
                              "Add to Scene"}) {
        titled(entries, title).action();
    }
    // The message names the Store item because the record carries it. The same link without the
    // item falls back to the URI below, and Show Store Link adds nothing to the call list.
    EXPECT_EQ(recorder.status, "Crate.usdz came from Wooden Crate");
    linked.record = storeLinkedRecord(crate, false);
    titled(projectAssetContextMenu(crate, linked, recorder.actions()), "Show Store Link").action();
    EXPECT_EQ(recorder.status, "Crate.usdz came from store://crate");

    const ProjectAssetItem base = projectAsset("Prefabs/Base.usda", "USD", "prefab");
    // The base identifier equals the one projectAsset derives for the Base prefab, so this class
    // starts out with a base that is in the descriptor list.
    const ProjectAssetItem tree = projectAsset("Prefabs/Tree.usda", "USD", "prefab", false, "id:Prefabs/Base.usda");
    ProjectAssetMenuContext classes;
    classes.descriptorAssets = {tree, base};
    entries = projectAssetContextMenu(tree, classes, recorder.actions());
    for (const char* title : {"Create Variant", "Create Abstract Subclass", "Make Abstract", "Open"}) {
        titled(entries, title).action();
    }
    // This reference points into entries, so it is taken after the last reassignment; building
    // another menu into that variable would leave it dangling.
    const ProjectMenuEntry& setBase = titled(entries, "Set Base");
    titled(setBase.children, "Base.usda").action();
    titled(setBase.children, "No Base").action();
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"show store", "update Models/Crate.usdz", "break Models/Crate.usdz",
                                        "variant Models/Crate.usdz", "add Models/Crate.usdz", "variant Prefabs/Tree.usda",
                                        "subclass Prefabs/Tree.usda", "abstract Prefabs/Tree.usda",
                                        "open Prefabs/Tree.usda", "base Prefabs/Tree.usda Prefabs/Base.usda",
                                        "base Prefabs/Tree.usda none"}));
}

TEST(ProjectAssetMenu, ApplyToSelectionLooksTheRecordUpAgainWhenChosen) {
    AssetMenuRecorder recorder;
    const ProjectAssetItem red = projectAsset("Materials/Red.usda", "USD", "material");
    ProjectAssetMenuContext context;
    context.record = stageRecord(red);
    context.sceneSelectionHasEntities = true;
    const auto entries = projectAssetContextMenu(red, context, recorder.actions());
    const ProjectMenuEntry& apply = titled(entries, "Apply to Selection");
    // Stops the test here if the entry is off, because a disabled entry may have no action to
    // call.
    ASSERT_TRUE(apply.enabled);
    apply.action();  // the record went away since the menu opened
    EXPECT_TRUE(recorder.calls.empty());
    recorder.liveRecord = stageRecord(red);
    // The path now differs from the one in the context the menu was built with. Seeing "RedNow" in
    // the call proves that the action used the fresh lookup and not the record captured at
    // opening, and that the same entry works once a record is back.
    recorder.liveRecord->stageAsset->path = "/World/Looks/RedNow";
    apply.action();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"apply /World/Looks/RedNow"}));
}

}  // namespace
}  // namespace tovel::editor
