/*
 * Builds the browser's flat entry list in a fixed order of precedence: a loading message replaces
 * everything, then an active search replaces the selected section, and only then does the sidebar
 * selection decide. Small builders each turn one record into one entry, and the search, class and
 * section code strings those entries together. A section with nothing to show yields a single note
 * or loading entry. All input is read through a const browser and nothing is kept between calls,
 * so each call gives a complete new list.
 */
#include "apps/usd_editor/project_pane/project_browser_entries.hpp"

#include <map>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/project_pane/project_item_menus.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

using Kind = ProjectBrowserEntry::Kind;

// Also the starting point of loading and empty states: callers overwrite the kind or add a
// subtitle and symbol afterwards. It sets no selection and no payload, so the item model makes it
// neither selectable nor draggable.
ProjectBrowserEntry note(std::string text) {
    ProjectBrowserEntry entry;
    entry.kind = Kind::note;
    entry.title = std::move(text);
    return entry;
}

ProjectBrowserEntry header(std::string title, int count) {
    ProjectBrowserEntry entry;
    entry.kind = Kind::header;
    entry.title = std::move(title);
    entry.count = count;
    return entry;
}

// The path is both the selection key and the argument of the pending and Store lookups. The
// optional asset record is left unset here; classEntries fills it in and replaces the title for
// class rows.
ProjectBrowserEntry assetEntry(const ProjectBrowser& browser, const ProjectAssetItem& asset) {
    ProjectBrowserEntry entry;
    entry.kind = Kind::projectAsset;
    entry.selection = ProjectAssetSelection{ProjectAssetSelectionKind::project, asset.path};
    entry.title = assetDisplayName(asset.name);
    entry.symbol = projectAssetIcon(asset.kind);
    entry.tint = projectAssetTint(asset.kind);
    entry.payload = browser.projectAssetDragPayload(asset);
    entry.help = asset.path;
    // The callback may be unset. Testing it before the call keeps an empty one from being invoked
    // and leaves the flag false.
    const auto& pending = browser.services().isPendingProjectAsset;
    entry.pending = pending && pending(asset.path);
    const auto& storeLinked = browser.services().isStoreLinked;
    entry.storeLinked = storeLinked && storeLinked(asset.path);
    return entry;
}

// Sets neither selection nor payload, so an item cannot be selected or dragged while it is shown
// as an upload.
ProjectBrowserEntry uploadEntry(const ProjectAssetUploadItem& upload) {
    ProjectBrowserEntry entry;
    entry.kind = Kind::upload;
    // The filename stands in only when the name is empty. Either one then loses its last
    // extension: "hero.usd" shows as "hero".
    entry.title = assetDisplayName(upload.name.empty() ? upload.filename : upload.name);
    entry.help = projectAssetUploadMessage(upload);
    entry.uploadBar = projectAssetUploadProgressBar(upload);
    // Any phase other than exactly "uploading" passes the path on, not just "processing".
    if (upload.phase != "uploading") entry.uploadedPath = upload.path;
    entry.symbol = projectAssetIcon(upload.kind);
    entry.tint = projectAssetTint(upload.kind);
    return entry;
}

ProjectBrowserEntry materialEntry(const ProjectBrowser& browser, const UsdAsset& material) {
    ProjectBrowserEntry entry;
    entry.kind = Kind::material;
    entry.selection = ProjectAssetSelection{ProjectAssetSelectionKind::material, material.path};
    entry.title = assetDisplayName(material.name);
    // The shader model is no text of the tile or row: only the preview's key carries it.
    entry.subtitle = "Material";
    entry.symbol = "paintbrush.fill";
    entry.tint = ProjectAssetTint::orange;
    entry.swatch = colorFromMaterial(material);
    // The prefix tells this payload apart from a Store item's "tovel-store:" one, since both are
    // dragged as plain text.
    entry.payload = "tovel-material:" + material.path;
    entry.help = "Reusable material: " + material.path;
    const auto& pending = browser.services().isPendingMaterial;
    entry.pending = pending && pending(material.path);
    return entry;
}

// The name is used as it stands, without assetDisplayName, which would take the end of a name like
// "Oak v1.2" for an extension and show "Oak v1".
ProjectBrowserEntry storeEntry(const StoreCatalogItem& item) {
    ProjectBrowserEntry entry;
    entry.kind = Kind::store;
    entry.selection = ProjectAssetSelection{ProjectAssetSelectionKind::store, item.uri};
    entry.title = item.name;
    entry.subtitle = item.description;
    entry.symbol = storeAssetIcon(item.kind);
    entry.tint = storeAssetTint(item.kind);
    entry.payload = "tovel-store:" + item.uri;
    // Caption, both help texts and the enabled state come from one result, so they cannot disagree
    // about what the button does.
    const StoreItemButton button = storeItemButton(item);
    entry.help = button.hoverHelp;
    entry.buttonCaption = button.caption;
    entry.buttonHelp = button.help;
    entry.buttonEnabled = button.enabled;
    return entry;
}

// Adds to the end of the list, keeping what is already there: the search has put its header and
// materials in before this runs.
void appendItems(const ProjectBrowser& browser, const std::vector<ProjectAssetBrowserItem>& items,
                 std::vector<ProjectBrowserEntry>& entries) {
    entries.reserve(entries.size() + items.size());
    for (const ProjectAssetBrowserItem& item : items) {
        // An item that carries an upload is drawn as the upload, and its asset member is not
        // looked at.
        entries.push_back(item.upload ? uploadEntry(*item.upload) : assetEntry(browser, item.asset));
    }
}

std::vector<ProjectBrowserEntry> searchEntries(const ProjectBrowser& browser) {
    const std::vector<ProjectAssetBrowserItem> items = browser.searchedProjectBrowserItems();
    const std::vector<UsdAsset> materials = browser.searchedMaterialAssets();
    const std::vector<StoreCatalogItem> storeItems = browser.searchedStoreItems();
    // Materials and project items share one header, so 3 items and 2 materials are counted as 5.
    const int projectCount = static_cast<int>(items.size() + materials.size());
    const int storeCount = static_cast<int>(storeItems.size());
    const bool showsProject = browser.showsProjectSearchResults();
    const bool showsStore = browser.showsStoreSearchResults();
    // Only a section that is shown can prevent the single "No assets match" note: 4 Store matches
    // with the Store section off still give the note. When both sections are shown and just one
    // has matches, the other keeps its header with a count of 0 and a note of its own.
    if (!(showsProject && projectCount > 0) && !(showsStore && storeCount > 0)) {
        return {note("No assets match \"" + std::string(trimmedWhitespace(browser.state().projectSearchQuery)) + "\"")};
    }
    std::vector<ProjectBrowserEntry> entries;
    if (showsProject) {
        entries.push_back(header("Project", projectCount));
        if (projectCount == 0) entries.push_back(note("No matching project assets"));
        for (const UsdAsset& material : materials) entries.push_back(materialEntry(browser, material));
        appendItems(browser, items, entries);
    }
    if (showsStore) {
        entries.push_back(header("Store", storeCount));
        if (storeCount == 0) entries.push_back(note("No matching Store assets"));
        for (const StoreCatalogItem& item : storeItems) entries.push_back(storeEntry(item));
    }
    return entries;
}

// Lists the class tree in icon or outline form. Collapsed state, parent flags and descendant
// counts are worked out once from the full set of rows, before hidden rows are dropped, so a
// closed row still knows that it has children.
std::vector<ProjectBrowserEntry> classEntries(const ProjectBrowser& browser) {
    const std::vector<ProjectAssetInheritanceRow> rows = browser.assetClassBrowserRows();
    const std::set<std::string> collapsed = browser.effectiveCollapsedAssetClassRowIDs();
    const std::set<std::string> parents = projectAssetInheritanceParentRowIDs(rows);
    // A later upload of the same path replaces an earlier one.
    std::map<std::string, const ProjectAssetUploadItem*> uploadsByPath;
    for (const ProjectAssetUploadItem& upload : browser.services().uploads()) uploadsByPath[upload.path] = &upload;
    // Rows below each row in the whole tree, hidden ones included.
    const std::map<std::string, int> descendants = projectAssetInheritanceDescendantCounts(rows);
    std::vector<ProjectBrowserEntry> entries;
    // Appends straight to the list and dereferences the row's asset, so both loops below must test
    // row.asset before calling it.
    const auto rowEntry = [&](const ProjectAssetInheritanceRow& row, const std::string& groupID) {
        // An upload in progress stands in the place of its asset, with no
        // disclosure or drop target of its own.
        if (const auto upload = uploadsByPath.find(row.asset->path); upload != uploadsByPath.end()) {
            ProjectBrowserEntry entry = uploadEntry(*upload->second);
            // Depth and group are copied to the upload as well, so it keeps its asset's place in
            // the outline or icon family.
            entry.depth = row.depth;
            entry.groupID = groupID;
            entries.push_back(std::move(entry));
            return;
        }
        ProjectBrowserEntry entry = assetEntry(browser, *row.asset);
        entry.asset = row.asset;  // a class: the target of inheritance drops
        entry.title = assetDisplayName(row.title);
        entry.depth = row.depth;
        entry.isParent = parents.count(row.id) != 0;
        entry.collapsed = collapsed.count(row.id) != 0;
        entry.groupID = groupID;
        // A row missing from the map, or any row outside the icon view, keeps a descendant count
        // of 0.
        if (const auto count = descendants.find(row.id);
            count != descendants.end() && browser.state().projectViewMode == ProjectViewMode::icon) {
            entry.descendantCount = count->second;
        }
        if (browser.state().projectViewMode == ProjectViewMode::list) {
            // The outline names what a row is in place of its kind.
            const std::optional<AssetClassRowBadge> badge = assetClassRowBadge(*row.asset);
            // A class without a badge gets an empty subtitle, not a fallback to its kind.
            entry.subtitle = badge ? badge->text : std::string();
            entry.subtitleTinted = badge && badge->tinted;
            entry.warning = row.asset->descriptor && !row.asset->descriptor->diagnostics.empty();
        }
        entries.push_back(std::move(entry));
    };
    // The icon view takes its group from the block; a block without a root gives its rows an empty
    // group ID. The outline has no groups and conveys the nesting through depth alone. Both
    // layouts use the same collapsed set.
    if (browser.state().projectViewMode == ProjectViewMode::icon) {
        for (const ProjectAssetInheritanceIconBlock& block : projectAssetInheritanceIconBlocks(rows, collapsed)) {
            for (const ProjectAssetInheritanceRow& row : block.rows) {
                if (row.asset) rowEntry(row, block.groupRootID.value_or(std::string()));
            }
        }
    } else {
        for (const ProjectAssetInheritanceRow& row : visibleProjectAssetInheritanceRows(rows, collapsed)) {
            if (row.asset) rowEntry(row, std::string());
        }
    }
    // Tests the entries, not the rows: rows without an asset add nothing, so a tree made only of
    // those also ends in a note. It comes before the loading test, so classes already available
    // stay visible while the catalog loads.
    if (!entries.empty()) return entries;
    const ProjectAssetClassType type = browser.state().projectBrowserSelection.assetType;
    const std::string plural = projectAssetClassTitle(type);
    const auto& loading = browser.services().catalogLoading;
    if (loading && loading()) {
        ProjectBrowserEntry entry = note("Loading " + plural);
        entry.kind = Kind::loading;
        return {entry};
    }
    ProjectBrowserEntry empty = note("No " + plural + " yet");
    empty.subtitle = "Use + to create an abstract asset, or import an asset.";
    empty.symbol = projectAssetClassIcon(type);
    return {empty};
}

}  // namespace

std::vector<ProjectBrowserEntry> projectBrowserEntries(const ProjectBrowser& browser) {
    // Comes first, so a loading project hides search results and sections alike. A callback that
    // returns no message lets the normal content through.
    if (const auto& loading = browser.services().loadingMessage) {
        if (std::optional<std::string> message = loading()) {
            ProjectBrowserEntry entry = note(std::move(*message));
            entry.kind = Kind::loading;
            return {entry};
        }
    }
    if (browser.isProjectSearching()) return searchEntries(browser);
    std::vector<ProjectBrowserEntry> entries;
    switch (browser.state().projectBrowserSelection.kind) {
    case ProjectBrowserSelection::Kind::store:
        // Tests the whole Store list, not the filtered one, to tell a Store without items from a
        // filter without matches. With the filter "audio", the latter reads "No Audio items".
        if (browser.services().snapshot().sortedStoreItems.empty()) return {note("No Store assets available")};
        for (const StoreCatalogItem& item : browser.visibleStoreItems()) entries.push_back(storeEntry(item));
        if (entries.empty()) entries.push_back(note("No " + storeCategoryTitle(browser.state().storeKindFilter) + " items"));
        break;
    case ProjectBrowserSelection::Kind::materials:
        for (const UsdAsset& material : browser.visibleMaterialAssets()) entries.push_back(materialEntry(browser, material));
        if (entries.empty()) entries.push_back(note("No material assets yet"));
        break;
    case ProjectBrowserSelection::Kind::folder:
        appendItems(browser, browser.visibleProjectBrowserItems(), entries);
        if (entries.empty()) {
            // While files are dragged over an empty folder, its note becomes the drop hint.
            entries.push_back(note(browser.state().projectDropTargeted ? "Drop files to import" : "No assets yet"));
        }
        break;
    case ProjectBrowserSelection::Kind::assetType:
        // Returns directly because classEntries supplies its own empty and loading states.
        return classEntries(browser);
    }
    return entries;
}

}  // namespace tovel::editor
