/*
 * Works out what the project pane lists and turns clicks, keys, drags and sidebar choices into
 * changes of state_ and calls on services_. Lists are computed on demand from the services'
 * snapshot, projection and uploads; the folded search text is kept between calls. The services
 * hold the primary selection while state_ holds the multi-selection around it, and
 * effectiveProjectAssetSelections() settles the two. Range selection and flat arrow moves walk
 * visibleProjectAssetSelectionOrder(), so that order has to agree with what the pane shows.
 */
#include "apps/usd_editor/project_pane/project_browser.hpp"

#include <algorithm>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/project_pane/project_item_menus.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

bool anyFieldContains(std::initializer_list<std::string_view> fields, const QString& query) {
    return std::any_of(fields.begin(), fields.end(), [&](std::string_view field) { return searchFieldContains(field, query); });
}

bool contains(const std::vector<ProjectAssetSelection>& list, const ProjectAssetSelection& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A text equal to the prefix gives an empty string, not nullopt. A text shorter than the prefix
// fails the comparison, since substr() cuts at the end instead of throwing.
std::optional<std::string> afterPrefix(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    return std::string(text.substr(prefix.size()));
}

}  // namespace

// --- Search and lists ----------------------------------------------------

bool ProjectBrowser::isProjectSearching() const { return !blank(state_.projectSearchQuery); }

// Phrased as "not the other scope", so that the scope for everything passes both this check and
// the Store one.
bool ProjectBrowser::showsProjectSearchResults() const {
    return state_.projectSearchScope != ProjectSearchScope::store;
}

bool ProjectBrowser::showsStoreSearchResults() const {
    return state_.projectSearchScope != ProjectSearchScope::project;
}

void ProjectBrowser::setSearchQuery(std::string query) {
    state_.projectSearchQuery = std::move(query);
    // Clearing the field ends the search, and the scope goes back to everything so that the next
    // search does not start out narrowed.
    if (blank(state_.projectSearchQuery)) state_.projectSearchScope = ProjectSearchScope::all;
}

// Built on the first search and returned as it is afterwards. Entry i holds the folded fields of
// item i in the matching snapshot list, so the index fits only the snapshot it was built from, and
// both have to keep the same order.
const ProjectBrowser::SearchIndex& ProjectBrowser::searchIndex() const {
    if (searchIndex_) return *searchIndex_;
    auto index = std::make_unique<SearchIndex>();
    const EditorClientDocumentSnapshot& snapshot = services_.snapshot();
    index->projectAssets.reserve(snapshot.projectAssets.size());
    for (const ProjectAssetItem& asset : snapshot.projectAssets) {
        index->projectAssets.push_back({foldedSearchField(asset.name), foldedSearchField(asset.kind),
                                        foldedSearchField(asset.folder), foldedSearchField(asset.path)});
    }
    index->storeItems.reserve(snapshot.sortedStoreItems.size());
    for (const StoreCatalogItem& item : snapshot.sortedStoreItems) {
        index->storeItems.push_back({foldedSearchField(item.name), foldedSearchField(item.kind),
                                     foldedSearchField(item.description), foldedSearchField(item.uri)});
    }
    for (const UsdAsset& material : snapshot.materialAssets) {
        // Both the stored shader model and its readable title are indexed, so a search for either
        // one finds the material.
        index->materials.push_back({foldedSearchField(material.name), foldedSearchField(material.kind),
                                    foldedSearchField(material.path), foldedSearchField(material.source),
                                    foldedSearchField(material.shaderModel),
                                    foldedSearchField(materialShaderModelTitle(material.shaderModel))});
    }
    searchIndex_ = std::move(index);
    return *searchIndex_;
}

namespace {

// A plain substring test is enough here because fields and query were both folded beforehand.
bool anyContains(const std::vector<QString>& fields, const QString& query) {
    return std::any_of(fields.begin(), fields.end(), [&](const QString& field) { return field.contains(query); });
}

// The items of `source` whose folded fields hold the query, in source order.
template <class T>
std::vector<T> matching(const std::vector<T>& source, const std::vector<std::vector<QString>>& fields,
                        const QString& query) {
    std::vector<T> found;
    // Any string contains the empty string, so without this an empty query would match the whole
    // list.
    if (query.isEmpty()) return found;
    // Bounded by both lists, so a difference in length cannot lead to reading past the end of the
    // shorter one.
    for (std::size_t i = 0; i < source.size() && i < fields.size(); ++i) {
        if (anyContains(fields[i], query)) found.push_back(source[i]);
    }
    return found;
}

}  // namespace

std::vector<ProjectAssetItem> ProjectBrowser::searchedProjectAssets() const {
    const QString query = foldedSearchText(state_.projectSearchQuery);
    // Returns before searchIndex() is called, so an empty query does not build the index.
    if (query.isEmpty()) return {};
    return matching(services_.snapshot().projectAssets, searchIndex().projectAssets, query);
}

std::vector<ProjectAssetUploadItem> ProjectBrowser::searchedProjectAssetUploads() const {
    const QString query = foldedSearchText(state_.projectSearchQuery);
    std::vector<ProjectAssetUploadItem> found;
    if (query.isEmpty()) return found;
    // Uploads are not part of the search index, which is filled from the snapshot, so their fields
    // are tested directly on every call. The message and the file name count too, which lets a
    // search find an upload by its status text.
    for (const ProjectAssetUploadItem& upload : services_.uploads()) {
        if (anyFieldContains({upload.name, upload.kind, upload.folder, upload.path, upload.message, upload.filename},
                             query)) {
            found.push_back(upload);
        }
    }
    return found;
}

std::vector<StoreCatalogItem> ProjectBrowser::searchedStoreItems() const {
    const QString query = foldedSearchText(state_.projectSearchQuery);
    if (query.isEmpty()) return {};
    return matching(services_.snapshot().sortedStoreItems, searchIndex().storeItems, query);
}

std::vector<UsdAsset> ProjectBrowser::searchedMaterialAssets() const {
    const QString query = foldedSearchText(state_.projectSearchQuery);
    if (query.isEmpty()) return {};
    return matching(services_.snapshot().materialAssets, searchIndex().materials, query);
}

std::vector<ProjectAssetBrowserItem> ProjectBrowser::searchedProjectBrowserItems() const {
    return mergedProjectAssetBrowserItems(searchedProjectAssets(), searchedProjectAssetUploads());
}

// Points into the projection's own map to spare a copy of a large folder, so the result must not
// be kept once the projection changes. It is null when something other than a folder is selected,
// and also when the folder has no assets.
const std::vector<ProjectAssetItem>* ProjectBrowser::visibleFolderAssets() const {
    if (state_.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::folder) return nullptr;
    const EditorClientDocumentSnapshot& snapshot = services_.projection();
    const std::string& requested = state_.projectBrowserSelection.folder;
    // The selected name is first matched to one of the known folders; a name that does not resolve
    // is looked up as it stands.
    const std::string folder = resolvedProjectAssetFolder(requested, snapshot.projectFolders).value_or(requested);
    const auto found = snapshot.projectAssetsByFolder.find(folder);
    return found != snapshot.projectAssetsByFolder.end() ? &found->second : nullptr;
}

std::vector<ProjectAssetItem> ProjectBrowser::visibleProjectAssets() const {
    const std::vector<ProjectAssetItem>* assets = visibleFolderAssets();
    return assets ? *assets : std::vector<ProjectAssetItem>{};
}

std::vector<ProjectAssetUploadItem> ProjectBrowser::visibleProjectAssetUploads() const {
    if (state_.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::folder) return {};
    std::vector<ProjectAssetUploadItem> found;
    for (const ProjectAssetUploadItem& upload : services_.uploads()) {
        if (upload.folder == state_.projectBrowserSelection.folder) found.push_back(upload);
    }
    return found;
}

std::vector<ProjectAssetBrowserItem> ProjectBrowser::visibleProjectBrowserItems() const {
    const std::vector<ProjectAssetItem>* assets = visibleFolderAssets();
    const std::vector<ProjectAssetUploadItem> uploads = visibleProjectAssetUploads();
    // Uploads have to be sorted in among the assets, so with even one of them the list goes
    // through the full merge.
    if (!uploads.empty()) return mergedProjectAssetBrowserItems(assets ? *assets : std::vector<ProjectAssetItem>{}, uploads);
    // The snapshot keeps each folder by name, then path, which is the merge's
    // order within one folder: collating a large folder again would cost more
    // than showing it.
    std::vector<ProjectAssetBrowserItem> items;
    if (!assets) return items;
    items.reserve(assets->size());
    for (const ProjectAssetItem& asset : *assets) items.push_back({asset, std::nullopt});
    return items;
}

std::vector<StoreCatalogItem> ProjectBrowser::visibleStoreItems() const {
    std::string key(trimmedWhitespace(state_.storeKindFilter));
    // Lowercased to compare with the category keys, so " Mesh " selects "mesh". The unsigned char
    // matters: std::tolower is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::vector<StoreCatalogItem>& items = services_.snapshot().sortedStoreItems;
    // A blank filter means every category.
    if (key.empty()) return items;
    std::vector<StoreCatalogItem> found;
    for (const StoreCatalogItem& item : items) {
        if (storeCategoryKey(item) == key) found.push_back(item);
    }
    return found;
}

std::vector<UsdAsset> ProjectBrowser::visibleMaterialAssets() const {
    if (state_.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::materials) return {};
    return services_.snapshot().materialAssets;
}

std::vector<ProjectAssetItem> ProjectBrowser::descriptorProjectAssets() const {
    std::vector<ProjectAssetItem> found;
    for (const ProjectAssetItem& asset : services_.projection().projectAssets) {
        if (asset.descriptor) found.push_back(asset);
    }
    return found;
}

// --- The class tree ------------------------------------------------------

std::vector<ProjectAssetInheritanceRow> ProjectBrowser::assetClassRows() const {
    if (state_.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::assetType) return {};
    const ProjectAssetClassType type = state_.projectBrowserSelection.assetType;
    // Built without placeholders, so uploads in progress take no part in selection, arrow moves or
    // the collapsed state.
    return projectAssetInheritanceRows(projectAssets(type, services_.projection().projectAssets, {}), type);
}

std::vector<ProjectAssetInheritanceRow> ProjectBrowser::assetClassBrowserRows() const {
    if (state_.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::assetType) return {};
    std::vector<ProjectAssetItem> placeholders;
    for (const ProjectAssetUploadItem& upload : services_.uploads()) {
        // Stands in for an upload in the class tree. It has a path, name, folder and kind but no
        // descriptor, since the upload row carries none.
        ProjectAssetItem placeholder;
        placeholder.path = upload.path;
        placeholder.name = upload.name;
        placeholder.folder = upload.folder;
        placeholder.kind = upload.kind;
        placeholders.push_back(std::move(placeholder));
    }
    const ProjectAssetClassType type = state_.projectBrowserSelection.assetType;
    return projectAssetInheritanceRows(projectAssets(type, services_.projection().projectAssets, placeholders), type);
}

std::set<std::string> ProjectBrowser::effectiveCollapsedAssetClassRowIDs() const {
    // Until the state is initialised, every parent counts as collapsed. That is the same answer
    // synchronizeAssetClassDisclosureStateIfNeeded() will store, so a const caller sees no jump
    // when it runs.
    if (state_.didInitializeAssetClassDisclosureState) return state_.collapsedAssetClassRowIDs;
    return projectAssetInheritanceParentRowIDs(assetClassRows());
}

// Collapses parents that have not been seen before and leaves the rest as the user set them. The
// known set is what tells the two apart. If A is known and open and B turns up as a new parent, B
// is added to both sets and A stays open.
void ProjectBrowser::synchronizeAssetClassDisclosureStateIfNeeded() {
    const std::set<std::string> parents = projectAssetInheritanceParentRowIDs(assetClassRows());
    if (!state_.didInitializeAssetClassDisclosureState) {
        state_.collapsedAssetClassRowIDs = parents;
        state_.knownAssetClassParentRowIDs = parents;
        state_.didInitializeAssetClassDisclosureState = true;
        return;
    }
    for (const std::string& parent : parents) {
        // insert() reports true only for a new entry, so a parent that was opened earlier is not
        // collapsed again.
        if (state_.knownAssetClassParentRowIDs.insert(parent).second) state_.collapsedAssetClassRowIDs.insert(parent);
    }
}

void ProjectBrowser::setAssetClassRowExpanded(bool expanded, const std::string& rowID) {
    // Has to come first. If the first initialisation ran after the erase, it would put every
    // parent back into the collapsed set and undo the expansion.
    synchronizeAssetClassDisclosureStateIfNeeded();
    if (expanded) {
        state_.collapsedAssetClassRowIDs.erase(rowID);
    } else {
        state_.collapsedAssetClassRowIDs.insert(rowID);
    }
}

// --- Selection -----------------------------------------------------------

std::vector<ProjectAssetSelection> ProjectBrowser::visibleProjectAssetSelectionOrder() const {
    std::vector<ProjectAssetSelection> order;
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    const bool searching = isProjectSearching();
    const auto projectItems = [&](const std::vector<ProjectAssetBrowserItem>& items) {
        for (const ProjectAssetBrowserItem& item : items) {
            // Entries with an upload row are left out, so neither a range nor an arrow move can
            // land on one.
            if (!item.upload) order.push_back({ProjectAssetSelectionKind::project, item.asset.path});
        }
    };
    // Store items are never mixed with project assets in one order. During a search both may be on
    // show, and the primary selection's kind then decides which of the two lists is walked.
    if (state_.projectBrowserSelection.kind == ProjectBrowserSelection::Kind::store ||
        (searching && primary && primary->kind == ProjectAssetSelectionKind::store)) {
        for (const StoreCatalogItem& item : searching ? searchedStoreItems() : visibleStoreItems()) {
            order.push_back({ProjectAssetSelectionKind::store, item.uri});
        }
        return order;
    }
    if (searching) {
        // While searching, materials come ahead of the project items, and a range across both
        // follows this order.
        for (const UsdAsset& material : searchedMaterialAssets()) {
            order.push_back({ProjectAssetSelectionKind::material, material.path});
        }
        projectItems(searchedProjectBrowserItems());
        return order;
    }
    switch (state_.projectBrowserSelection.kind) {
    case ProjectBrowserSelection::Kind::materials:
        for (const UsdAsset& material : visibleMaterialAssets()) {
            order.push_back({ProjectAssetSelectionKind::material, material.path});
        }
        break;
    case ProjectBrowserSelection::Kind::folder:
        projectItems(visibleProjectBrowserItems());
        break;
    case ProjectBrowserSelection::Kind::assetType:
        for (const ProjectAssetInheritanceRow& row :
             visibleProjectAssetInheritanceRows(assetClassRows(), effectiveCollapsedAssetClassRowIDs())) {
            // A row without an asset has nothing to select, so it is passed over.
            if (row.asset) order.push_back({ProjectAssetSelectionKind::project, row.asset->path});
        }
        break;
    // Already answered above; listed so that the switch names every kind.
    case ProjectBrowserSelection::Kind::store:
        break;
    }
    return order;
}

std::vector<ProjectAssetSelection> ProjectBrowser::effectiveProjectAssetSelections() const {
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    if (!primary) return {};
    // The stored list counts only while it contains the primary selection. If the list is A and B
    // and something else has made C primary, the list is out of date and the answer is C alone.
    if (contains(state_.projectAssetSelections, *primary)) return state_.projectAssetSelections;
    return {*primary};
}

bool ProjectBrowser::projectAssetSelectionIsActive(ProjectAssetSelectionKind kind) const {
    const std::vector<ProjectAssetSelection> selections = effectiveProjectAssetSelections();
    return std::any_of(selections.begin(), selections.end(),
                       [kind](const ProjectAssetSelection& selection) { return selection.kind == kind; });
}

std::vector<ProjectAssetItem> ProjectBrowser::effectiveSelectedProjectAssetItems() const {
    const EditorClientDocumentSnapshot& snapshot = services_.snapshot();
    std::vector<ProjectAssetItem> items;
    std::set<std::string> seen;
    for (const ProjectAssetSelection& selection : effectiveProjectAssetSelections()) {
        // Store keys are URIs, not project paths, so they are skipped before the lookup.
        if (selection.kind == ProjectAssetSelectionKind::store) continue;
        const auto found = snapshot.projectAssetsByPath.find(selection.key);
        // A project selection and a material selection can carry the same path; the set keeps the
        // asset from being returned twice.
        if (found != snapshot.projectAssetsByPath.end() && seen.insert(found->first).second) {
            items.push_back(found->second);
        }
    }
    return items;
}

// Applies a click under the given mode to the selection as it is in effect, then moves the primary
// selection to match. Going by the effective list rather than the stored one keeps a stale
// multi-selection from coming back with a toggle or a range.
void ProjectBrowser::selectProjectAssetSelection(const ProjectAssetSelection& clicked, HierarchySelectionMode mode) {
    const ProjectAssetSelectionUpdate update =
        updatedProjectAssetSelections(effectiveProjectAssetSelections(), state_.projectAssetSelectionAnchor, clicked,
                                      visibleProjectAssetSelectionOrder(), mode);
    // Stored before the services are called, because primarySelectionChanged() keeps the
    // multi-selection only if the new primary is already in it.
    state_.projectAssetSelections = update.selections;
    state_.projectAssetSelectionAnchor = update.anchor;
    // A click can also remove the clicked item. The last one remaining then becomes primary, and
    // with none left the selection is cleared.
    if (contains(update.selections, clicked)) {
        services_.selectProjectAsset(clicked.kind, clicked.key);
    } else if (!update.selections.empty()) {
        services_.selectProjectAsset(update.selections.back().kind, update.selections.back().key);
    } else {
        services_.clearAssetSelection();
    }
    services_.focusProjectPane();
}

void ProjectBrowser::collapseProjectAssetSelectionToPrimary() {
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    state_.projectAssetSelections = primary ? std::vector<ProjectAssetSelection>{*primary} : std::vector<ProjectAssetSelection>{};
    state_.projectAssetSelectionAnchor = primary;
}

void ProjectBrowser::primarySelectionChanged() {
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    // The primary moved within the multi-selection, as after a click handled above, so the list
    // stays. A primary from elsewhere, or none, replaces the list and the anchor.
    if (primary && contains(state_.projectAssetSelections, *primary)) return;
    collapseProjectAssetSelectionToPrimary();
}

// Gives the primary asset if the current folder shows it, otherwise the folder's first asset. With
// anything but a folder selected there are no candidates and the result is empty.
std::optional<ProjectAssetItem> ProjectBrowser::selectedProjectAsset() const {
    const std::vector<ProjectAssetItem> candidates = visibleProjectAssets();
    if (candidates.empty()) return std::nullopt;
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    if (primary && primary->kind == ProjectAssetSelectionKind::project) {
        for (const ProjectAssetItem& candidate : candidates) {
            if (candidate.path == primary->key) return candidate;
        }
    }
    return candidates.front();
}

std::vector<ProjectAssetItem> ProjectBrowser::contextualSelection(ProjectAssetSelectionKind kind,
                                                                  const std::string& path) const {
    const EditorClientDocumentSnapshot& snapshot = services_.snapshot();
    std::vector<ProjectAssetItem> collected;
    for (const ProjectAssetSelection& selection : effectiveProjectAssetSelections()) {
        if (selection.kind != kind) continue;
        const auto found = snapshot.projectAssetsByPath.find(selection.key);
        if (found != snapshot.projectAssetsByPath.end()) collected.push_back(found->second);
    }
    // The group counts only if the item itself belongs to it and at least two assets were found.
    // With A and B selected, asking for A gives both, while asking for C gives nothing and leaves
    // the fallback to the caller.
    const bool holdsItem = std::any_of(collected.begin(), collected.end(),
                                       [&](const ProjectAssetItem& asset) { return asset.path == path; });
    if (collected.size() > 1 && holdsItem) return collected;
    return {};
}

std::vector<ProjectAssetItem> ProjectBrowser::contextualProjectAssetSelection(const ProjectAssetItem& item) const {
    std::vector<ProjectAssetItem> collected = contextualSelection(ProjectAssetSelectionKind::project, item.path);
    // An item outside the selection, or selected alone, stands for itself.
    if (collected.empty()) return {item};
    return collected;
}

std::vector<ProjectAssetItem> ProjectBrowser::contextualMaterialAssetSelection(const UsdAsset& material) const {
    std::vector<ProjectAssetItem> collected = contextualSelection(ProjectAssetSelectionKind::material, material.path);
    if (!collected.empty()) return collected;
    const auto& byPath = services_.snapshot().projectAssetsByPath;
    const auto found = byPath.find(material.path);
    // A material that exists on the stage but has no project asset under its path gives an empty
    // list.
    if (found == byPath.end()) return {};
    return {found->second};
}

std::optional<StoreCatalogItem> ProjectBrowser::selectedStoreItem() const {
    const std::vector<StoreCatalogItem> shown = isProjectSearching() ? searchedStoreItems() : visibleStoreItems();
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    // Without a Store item as primary, the first one shown stands in.
    if (!primary || primary->kind != ProjectAssetSelectionKind::store) {
        if (shown.empty()) return std::nullopt;
        return shown.front();
    }
    for (const StoreCatalogItem& item : shown) {
        if (item.uri == primary->key) return item;
    }
    // The primary item may be hidden by the search or the category filter. It is then looked up in
    // the services' records and last in the snapshot, so that narrowing the list does not lose the
    // selection.
    if (std::optional<StoreCatalogItem> record = services_.storeRecord(primary->key)) return record;
    const auto& byURI = services_.snapshot().storeItemsByURI;
    const auto found = byURI.find(primary->key);
    if (found != byURI.end()) return found->second;
    return std::nullopt;
}

std::optional<StoreCatalogItem> ProjectBrowser::inspectorStoreItem() const {
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    // Unlike selectedStoreItem(), this does not fall back to the first item shown: without a Store
    // item as primary there is nothing to inspect or activate.
    if (!primary || primary->kind != ProjectAssetSelectionKind::store) return std::nullopt;
    // The services' record wins over the listed item, the reverse of the order in
    // selectedStoreItem().
    if (std::optional<StoreCatalogItem> record = services_.storeRecord(primary->key)) return record;
    return selectedStoreItem();
}

// --- Sidebar and frame ---------------------------------------------------

void ProjectBrowser::setBrowserSelection(ProjectBrowserSelection selection) {
    // Choosing the current place again changes nothing, so a multi-selection survives a second
    // click in the sidebar.
    if (selection == state_.projectBrowserSelection) return;
    state_.projectBrowserSelection = std::move(selection);
    // Items picked in the old place may not be listed in the new one, so only the primary is
    // carried over.
    collapseProjectAssetSelectionToPrimary();
}

void ProjectBrowser::chooseAssetType(ProjectAssetClassType type) {
    setBrowserSelection(ProjectBrowserSelection::forAssetType(type));
    // A type without assets leaves the earlier primary selection as it was.
    const std::vector<ProjectAssetItem> assets = projectAssets(type, services_.projection().projectAssets, {});
    if (!assets.empty()) services_.selectProjectAsset(ProjectAssetSelectionKind::project, assets.front().path);
    services_.focusProjectPane();
}

void ProjectBrowser::chooseFolder(const std::string& folder) {
    setBrowserSelection(ProjectBrowserSelection::forFolder(folder));
    const auto& byFolder = services_.projection().projectAssetsByFolder;
    const auto found = byFolder.find(folder);
    if (found != byFolder.end() && !found->second.empty()) {
        services_.selectProjectAsset(ProjectAssetSelectionKind::project, found->second.front().path);
    }
    services_.focusProjectPane();
}

void ProjectBrowser::chooseMaterials() {
    setBrowserSelection(ProjectBrowserSelection::materials());
    const std::vector<UsdAsset>& materials = services_.projection().materialAssets;
    if (!materials.empty()) services_.selectProjectAsset(ProjectAssetSelectionKind::material, materials.front().path);
    services_.focusProjectPane();
}

void ProjectBrowser::chooseStoreCategory(const std::string& key) {
    // Set before the list is read below, because the first item to select is taken from the
    // filtered list. The filter changes even when the Store is already selected and
    // setBrowserSelection() returns early.
    state_.storeKindFilter = key;
    setBrowserSelection(ProjectBrowserSelection::store());
    const std::vector<StoreCatalogItem> items = visibleStoreItems();
    if (!items.empty()) services_.selectProjectAsset(ProjectAssetSelectionKind::store, items.front().uri);
    services_.focusProjectPane();
}

void ProjectBrowser::projectFoldersChanged() {
    if (state_.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::folder) return;
    const std::vector<std::string>& folders = services_.projection().projectFolders;
    if (std::find(folders.begin(), folders.end(), state_.projectBrowserSelection.folder) != folders.end()) return;
    // The selected folder is gone, so the first remaining one takes its place, or an empty name
    // when the project has no folders.
    setBrowserSelection(ProjectBrowserSelection::forFolder(folders.empty() ? std::string() : folders.front()));
}

void ProjectBrowser::storeKindFilterOptionsChanged() {
    if (state_.projectBrowserSelection.kind != ProjectBrowserSelection::Kind::store) return;
    const std::string key = path_text::asciiLowercased(std::string(trimmedWhitespace(state_.storeKindFilter)));
    if (key.empty()) return;
    const std::vector<std::string> options = storeKindFilterOptions(services_.snapshot().sortedStoreItems);
    // A filter for a category that no longer exists would show an empty Store, so it is cleared,
    // which shows every item.
    if (std::find(options.begin(), options.end(), key) == options.end()) state_.storeKindFilter.clear();
}

void ProjectBrowser::organizationChanged(ProjectAssetBrowserOrganization organization) {
    if (organization == ProjectAssetBrowserOrganization::folders) {
        const std::vector<std::string>& folders = services_.projection().projectFolders;
        setBrowserSelection(ProjectBrowserSelection::forFolder(folders.empty() ? std::string() : folders.front()));
    } else {
        // The class view has no list of its own to take a first entry from, so it starts at
        // prefabs.
        setBrowserSelection(ProjectBrowserSelection::forAssetType(ProjectAssetClassType::prefab));
    }
}

void ProjectBrowser::paneShown(ProjectAssetBrowserOrganization organization) {
    // The folder sidebar has no entry for an asset type, so a selection left over from the class
    // view is replaced. Folder, materials and Store selections stay.
    if (organization == ProjectAssetBrowserOrganization::folders &&
        state_.projectBrowserSelection.kind == ProjectBrowserSelection::Kind::assetType) {
        organizationChanged(organization);
    }
}

void ProjectBrowser::showCreatedMaterial(const ProjectAssetSelection& created,
                                         ProjectAssetBrowserOrganization organization) {
    // An empty key leaves the primary selection alone, yet the pane still moves to where materials
    // are listed.
    if (!created.key.empty()) services_.selectProjectAsset(created.kind, created.key);
    // A material that is not a project asset appears in the materials list, whichever way the
    // sidebar is organised.
    if (created.kind != ProjectAssetSelectionKind::project) return setBrowserSelection(ProjectBrowserSelection::materials());
    setBrowserSelection(organization == ProjectAssetBrowserOrganization::typeAndClass
                            ? ProjectBrowserSelection::forAssetType(ProjectAssetClassType::material)
                            : ProjectBrowserSelection::forFolder("Assets/Materials"));
}

int ProjectBrowser::projectAssetGridColumnCount() const {
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return editor::projectAssetGridColumnCount(state_.projectPaneWidth, state_.projectSidebarWidth);
}

// Works from the width and position at the start of the drag, not from the last step. Starting at
// width 200 and x 100, a pointer at 150 gives 250 if the limits allow it. A pointer that
// overshoots a limit and returns gets the same widths on its way back.
void ProjectBrowser::sidebarResizeChanged(double startX, double currentX) {
    if (!state_.projectSidebarDragStartWidth) {
        state_.projectSidebarDragStartWidth = clampedProjectSidebarWidth(state_.projectSidebarWidth);
    }
    // Taken from the first call of a drag; the startX of later calls is ignored until
    // sidebarResizeEnded() clears it.
    if (!state_.projectSidebarDragStartLocationX) state_.projectSidebarDragStartLocationX = startX;
    state_.projectSidebarWidth = clampedProjectSidebarWidth(*state_.projectSidebarDragStartWidth +
                                                            (currentX - *state_.projectSidebarDragStartLocationX));
}

void ProjectBrowser::sidebarResizeEnded() {
    state_.projectSidebarWidth = clampedProjectSidebarWidth(state_.projectSidebarWidth);
    // Both start values have to go, or the next drag would continue from this one's width and
    // position.
    state_.projectSidebarDragStartWidth.reset();
    state_.projectSidebarDragStartLocationX.reset();
}

// --- Keys ----------------------------------------------------------------

void ProjectBrowser::select(const ProjectAssetSelection& target) {
    // A key move replaces the selection; it neither extends nor toggles it.
    selectProjectAssetSelection(target, HierarchySelectionMode::replace);
    state_.projectSelectionReveal = target;
}

void ProjectBrowser::handleProjectMove(AssetBrowserNavigationDirection direction) {
    // The class tree has its own moves because its rows nest. Search results are a flat list even
    // when an asset type is selected behind them.
    if (!isProjectSearching() && state_.projectBrowserSelection.kind == ProjectBrowserSelection::Kind::assetType) {
        if (state_.projectViewMode == ProjectViewMode::icon) {
            handleAssetClassIconMove(direction);
        } else {
            handleAssetClassOutlineMove(direction);
        }
        return;
    }
    const std::vector<ProjectAssetSelection> order = visibleProjectAssetSelectionOrder();
    if (order.empty()) return;
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    // If the primary is not in the list, the move starts from the first item.
    int index = 0;
    if (primary) {
        const auto found = std::find(order.begin(), order.end(), *primary);
        if (found != order.end()) index = static_cast<int>(found - order.begin());
    }
    int columns = state_.projectViewMode == ProjectViewMode::list ? 1 : projectAssetGridColumnCount();
    // Keeps the column count at one or more for the move below, even when the pane is too narrow
    // for a grid.
    if (columns < 2) columns = 1;
    select(order[static_cast<std::size_t>(
        projectAssetFlatMoveTarget(index, static_cast<int>(order.size()), columns, direction))]);
}

void ProjectBrowser::handleAssetClassIconMove(AssetBrowserNavigationDirection direction) {
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    std::optional<std::string> selectedID;
    // Row ids are matched against this key, so the row of an asset has to use the asset's path as
    // its id. A Store or material selection leaves no starting row.
    if (primary && primary->kind == ProjectAssetSelectionKind::project) selectedID = primary->key;
    const std::vector<ProjectAssetInheritanceRow> rows = assetClassRows();
    const std::optional<std::string> target = projectAssetInheritanceIconNavigationTargetID(
        projectAssetInheritanceIconBlocks(rows, effectiveCollapsedAssetClassRowIDs()), selectedID,
        projectAssetGridColumnCount(), direction);
    // Nowhere to go in that direction, so the selection stays.
    if (!target) return;
    for (const ProjectAssetInheritanceRow& row : rows) {
        if (row.id == *target && row.asset) return select({ProjectAssetSelectionKind::project, row.asset->path});
    }
}

// Moves through the class tree as an outline. Up and down step through the visible rows. Right
// opens a closed parent, and pressed again steps to its first child. Left closes an open parent,
// and otherwise goes up to the row's own parent.
void ProjectBrowser::handleAssetClassOutlineMove(AssetBrowserNavigationDirection direction) {
    const std::vector<ProjectAssetInheritanceRow> rows = assetClassRows();
    const std::set<std::string> collapsed = effectiveCollapsedAssetClassRowIDs();
    const std::vector<ProjectAssetInheritanceRow> visible = visibleProjectAssetInheritanceRows(rows, collapsed);
    if (visible.empty()) return;
    const std::optional<ProjectAssetSelection> primary = services_.primarySelection();
    std::size_t i = 0;
    if (primary && primary->kind == ProjectAssetSelectionKind::project) {
        const auto found = std::find_if(visible.begin(), visible.end(),
                                        [&](const ProjectAssetInheritanceRow& row) { return row.id == primary->key; });
        if (found != visible.end()) i = static_cast<std::size_t>(found - visible.begin());
    }
    const ProjectAssetInheritanceRow& row = visible[i];
    // Taken from all rows, not the visible ones: the children of a collapsed parent are hidden,
    // and it would look like a leaf.
    const std::set<std::string> parents = projectAssetInheritanceParentRowIDs(rows);
    const bool isParent = parents.count(row.id) != 0;
    const bool isCollapsed = collapsed.count(row.id) != 0;
    std::optional<std::string> target;
    switch (direction) {
    case AssetBrowserNavigationDirection::up:
        // The index is unsigned, so the first row is handled apart; zero minus one would wrap to a
        // huge value.
        target = visible[i == 0 ? 0 : i - 1].id;
        break;
    case AssetBrowserNavigationDirection::down:
        target = visible[std::min(i + 1, visible.size() - 1)].id;
        break;
    case AssetBrowserNavigationDirection::right:
        // Opening or closing a row uses up the key press and leaves the selection where it is.
        if (isParent && isCollapsed) return setAssetClassRowExpanded(true, row.id);
        // The deeper level confirms that the next row is a child and not the parent's next
        // sibling.
        if (isParent && i + 1 < visible.size() && visible[i + 1].depth > row.depth) target = visible[i + 1].id;
        break;
    case AssetBrowserNavigationDirection::left:
        if (isParent && !isCollapsed) return setAssetClassRowExpanded(false, row.id);
        // Empty for a row at the top level, and the selection then stays.
        target = projectAssetInheritanceParentRowID(row.id, rows);
        break;
    }
    if (!target) return;
    for (const ProjectAssetInheritanceRow& candidate : rows) {
        if (candidate.id == *target && candidate.asset) {
            return select({ProjectAssetSelectionKind::project, candidate.asset->path});
        }
    }
}

void ProjectBrowser::activateSelectedProjectAsset() {
    if (const std::optional<StoreCatalogItem> item = inspectorStoreItem()) {
        const auto& act =
            storeItemIsMaterial(*item) ? services_.applyStoreMaterialToSelection : services_.buyStoreCatalogItem;
        // Either service may be unset. The Store item still counts as handled, so the project
        // asset below is not activated in its place.
        if (act) act(*item);
        return;
    }
    const std::optional<ProjectAssetItem> asset = selectedProjectAsset();
    if (!asset) return;
    // selectedProjectAsset() may have fallen back to the first asset in the folder, so that asset
    // is made primary before it is acted on.
    services_.selectProjectAsset(ProjectAssetSelectionKind::project, asset->path);
    // A USD prefab is opened, while models, packages and audio are placed in the scene. Other
    // assets, such as images, are just selected.
    if (asset->kind == "USD" && projectAssetClassType(*asset) == ProjectAssetClassType::prefab) {
        services_.openUsdAsset(*asset);
    } else if (isModel(*asset) || isUsdPackage(*asset) || isAudio(*asset)) {
        services_.placeProjectAsset(asset->path);
    }
}

// --- Drags and drops -----------------------------------------------------

std::optional<std::string> ProjectBrowser::materialBindingPath(const ProjectAssetItem& asset) const {
    // Every tile asks for its payload: only a material class reads the
    // record, whose copy costs more than the rest of a tile's entry.
    if (!isConcreteMaterialClass(asset)) return std::nullopt;
    std::optional<UsdAsset> stageAsset;
    if (std::optional<ProjectAssetPresentationRecord> record = services_.projectAssetRecord(asset.path)) {
        stageAsset = record->stageAsset;
    }
    return projectAssetMaterialBindingPath(asset, stageAsset);
}

std::string ProjectBrowser::projectAssetDragPayload(const ProjectAssetItem& asset) const {
    // A material travels as its path on the stage, which is what a drop target binds. One without
    // a binding path falls through to the asset form.
    if (std::optional<std::string> binding = materialBindingPath(asset)) return "tovel-material:" + *binding;
    return "tovel-asset:" + asset.path;
}

// Reads back what projectAssetDragPayload() wrote, with outer whitespace trimmed. Other prefixes,
// bare paths and unknown assets give nullopt.
std::optional<ProjectAssetItem> ProjectBrowser::projectAssetFromDragPayload(const std::string& payload) const {
    const std::string_view text = trimmedWhitespace(payload);
    if (std::optional<std::string> path = afterPrefix(text, "tovel-asset:")) {
        const auto& byPath = services_.snapshot().projectAssetsByPath;
        const auto found = byPath.find(*path);
        if (found != byPath.end()) return found->second;
        return std::nullopt;
    }
    if (std::optional<std::string> binding = afterPrefix(text, "tovel-material:")) {
        // The payload holds a binding path and not an asset path, so each asset's binding path is
        // worked out again and compared. The first match wins, and an asset without a binding path
        // never equals the text.
        for (const ProjectAssetItem& asset : descriptorProjectAssets()) {
            if (materialBindingPath(asset) == *binding) return asset;
        }
    }
    return std::nullopt;
}

void ProjectBrowser::acceptAssetInheritanceDrop(const std::string& payload, const ProjectAssetItem& target) {
    const std::optional<ProjectAssetItem> dragged = projectAssetFromDragPayload(payload);
    if (!dragged) return services_.setStatus("Drop another project asset to assign inheritance");
    // Gets the full list of assets with descriptors, since a cycle can run through assets other
    // than these two.
    if (projectAssetCanAssignInheritance(*dragged, target, descriptorProjectAssets())) {
        return services_.setDescriptorBase(*dragged, target);
    }
    // The drop has been refused by now; comparing the paths only picks the message.
    services_.setStatus(dragged->path == target.path ? "An asset cannot inherit from itself"
                                                     : "Choose a compatible base that does not create an inheritance cycle");
}

void ProjectBrowser::dropFiles(const std::vector<std::string>& files) {
    // Stays empty unless a folder is on show, so importFiles() can tell "no folder chosen" from a
    // folder with an empty name.
    std::optional<std::string> displayFolder;
    if (state_.projectBrowserSelection.kind == ProjectBrowserSelection::Kind::folder) {
        displayFolder = state_.projectBrowserSelection.folder;
    }
    services_.importFiles(files, displayFolder);
}

}  // namespace tovel::editor
