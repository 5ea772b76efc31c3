/*
 * Holds the stateless rules behind the project browser: grid geometry and keyboard movement,
 * names, icons and tints for kinds, categories and folders, upload and loading text, and search
 * matching. Each function works only from its arguments and constant tables. Several feed one
 * another: grid movement serves the icon navigation, the category key chosen for a Store item
 * leads to its title and icon, and search folding prepares both query and field. Unknown kinds
 * mostly get a general fallback instead of an error.
 */
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <cctype>
#include <set>

#include "apps/usd_editor/model/previews/project_audio_preview.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/stores/project_loading_message.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// of non-ASCII text can be where char is signed. It works byte by byte, so it suits ASCII kind
// names; searching uses the Unicode folding further down.
std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The key is what storeCategoryKey returns and what the filter holds; title and icon are looked up
// from it. The views point at string literals, so they stay valid for the whole run.
struct StoreCategory {
    std::string_view key;
    std::string_view title;
    std::string_view icon;
};
// ORDER: the sidebar lists the categories in this order.
constexpr std::array<StoreCategory, 7> kStoreCategories{{{"materials", "Materials", "paintbrush.fill"},
                                                         {"scripts", "Scripts", "curlybraces"},
                                                         {"models", "Models", "shippingbox"},
                                                         {"textures", "Textures", "photo"},
                                                         {"audio", "Audio", "waveform"},
                                                         {"animations", "Animations", "figure.walk.motion"},
                                                         {"other", "Other", "bag"}}};

const StoreCategory& storeCategory(std::string_view key) {
    for (const StoreCategory& category : kStoreCategories) {
        if (category.key == key) return category;
    }
    // An unknown key gets the last table entry, so "other" has to stay at the end.
    return kStoreCategories.back();
}

}  // namespace

double clampedProjectSidebarWidth(double requested) {
    // std::max returns its first argument when a comparison fails, so a NaN request gives the
    // minimum width.
    return std::min(kMaxProjectSidebarWidth, std::max(kMinProjectSidebarWidth, requested));
}

// Each column takes 114 and the last one 10 less, so n columns fit from 114 * n - 10 upwards: 560
// available gives 570 / 114 = 5 columns, while 559 gives 4. The sidebar width is clamped first, so
// an out-of-range value cannot distort the count.
int projectAssetGridColumnCount(double paneWidth, double sidebarWidth) {
    const double available = paneWidth - clampedProjectSidebarWidth(sidebarWidth) - 1 - 24;
    const int columns = static_cast<int>(std::floor((std::max(available, 0.0) + 10) / 114));
    // A pane narrower than one tile still has one column, so rows can be computed from the result
    // without dividing by zero.
    return std::max(columns, 1);
}

// Moves through a grid filled row by row, where left and right run on across line ends. An index
// outside the list is clamped first. With a positive count the result is a valid index, but an
// empty list also returns 0, so callers must rule that out before indexing.
int projectAssetFlatMoveTarget(int index, int count, int columns, AssetBrowserNavigationDirection direction) {
    if (count <= 0) return 0;
    const int i = std::clamp(index, 0, count - 1);
    const int c = std::max(columns, 1);
    switch (direction) {
    case AssetBrowserNavigationDirection::left:
        return std::max(i - 1, 0);
    case AssetBrowserNavigationDirection::right:
        return std::min(i + 1, count - 1);
    case AssetBrowserNavigationDirection::up:
        // On the first line there is nothing above, so the position stays as it is.
        return i >= c ? i - c : i;
    case AssetBrowserNavigationDirection::down:
        if (i + c < count) return i + c;
        // Below may lie a shorter last line with no tile in this column. With 7 items in 3
        // columns, down from 4 finds no index 7, but the next line starts at (4 / 3 + 1) * 3 = 6,
        // so it lands on the last item, 6. From 6 the next line would start at 9, so it stays.
        return (i / c + 1) * c < count ? count - 1 : i;
    }
    return i;
}

// Lays the rows of all blocks end to end and moves through them as one grid, so a step can cross
// from one family into the next. Rows hidden by a collapsed family must already be left out of the
// blocks.
std::optional<std::string> projectAssetInheritanceIconNavigationTargetID(
    const std::vector<ProjectAssetInheritanceIconBlock>& blocks, const std::optional<std::string>& selectedID,
    int columnCount, AssetBrowserNavigationDirection direction) {
    std::vector<const ProjectAssetInheritanceRow*> rows;
    for (const ProjectAssetInheritanceIconBlock& block : blocks) {
        for (const ProjectAssetInheritanceRow& row : block.rows) rows.push_back(&row);
    }
    if (rows.empty()) return std::nullopt;
    // No selection, or one that is not among the rows, counts as the first row, so a step to the
    // right then gives the second.
    int current = 0;
    if (selectedID) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto* row) { return row->id == *selectedID; });
        if (found != rows.end()) current = static_cast<int>(found - rows.begin());
    }
    const int target = projectAssetFlatMoveTarget(current, static_cast<int>(rows.size()), columnCount, direction);
    return rows[static_cast<std::size_t>(target)]->id;
}

// Merges the tiles of a family into one background band per visual line, so a family that wraps
// gets several bands and not one large box. Empty rectangles are ignored; no usable tile or no
// container width gives no bands.
std::vector<QRectF> projectAssetInheritanceGroupBackgroundRects(const std::vector<QRectF>& itemRects,
                                                                double containerWidth, double horizontalInset,
                                                                double verticalInset) {
    std::vector<QRectF> rects;
    for (const QRectF& rect : itemRects) {
        if (!rect.isEmpty()) rects.push_back(rect);
    }
    if (rects.empty() || containerWidth <= 0) return {};
    std::stable_sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) {
        if (std::abs(a.top() - b.top()) < 1) return a.left() < b.left();
        return a.top() < b.top();
    });
    std::vector<std::vector<QRectF>> lines;
    for (const QRectF& rect : rects) {
        // Only the latest line is compared, which is why the rectangles are sorted first. The test
        // uses the line's first tile, not the previous one, so small offsets do not add up: with
        // tops 10, 10.6 and 11.2 from left to right, the first two share a line and the third
        // starts a new one.
        if (lines.empty() || std::abs(rect.top() - lines.back().front().top()) >= 1) lines.emplace_back();
        lines.back().push_back(rect);
    }
    std::vector<QRectF> bands;
    for (const std::vector<QRectF>& line : lines) {
        double minX = line.front().left(), maxX = line.front().right();
        double minY = line.front().top(), maxY = line.front().bottom();
        for (const QRectF& rect : line) {
            minX = std::min(minX, rect.left());
            maxX = std::max(maxX, rect.right());
            minY = std::min(minY, rect.top());
            maxY = std::max(maxY, rect.bottom());
        }
        const double x = std::max(minX - horizontalInset, 0.0);
        const double y = std::max(minY - verticalInset, 0.0);
        // Measured from the clamped x, so cutting off the left side does not shift the right edge.
        // With tiles from 4 to 396, an inset of 8 and a container of 400, x becomes 0 and the
        // width 400. The height has no such upper limit.
        const double width = std::max(std::min(maxX + horizontalInset, containerWidth) - x, 0.0);
        const double height = std::max(maxY + verticalInset - y, 0.0);
        bands.emplace_back(x, y, width, height);
    }
    return bands;
}

// Folds several spellings of a kind into one category, ignoring case and outer whitespace: " Mesh
// " and "model" both give "models". Every result must be a key of kStoreCategories, or title, icon
// and filter options would not find it.
std::string storeCategoryKey(const StoreCatalogItem& item) {
    const std::string kind = lowercased(trimmedWhitespace(item.kind));
    if (kind == "material") return "materials";
    if (kind == "script") return "scripts";
    if (kind == "mesh" || kind == "model") return "models";
    if (kind == "texture" || kind == "image") return "textures";
    if (kind == "audio" || kind == "sound") return "audio";
    if (kind == "animation") return "animations";
    return "other";
}

std::vector<std::string> storeKindFilterOptions(const std::vector<StoreCatalogItem>& items) {
    std::set<std::string> present;
    for (const StoreCatalogItem& item : items) present.insert(storeCategoryKey(item));
    std::vector<std::string> options;
    // Walks the table, not the set, so options follow the sidebar order and not the alphabet. Each
    // category appears once, and only if some item falls into it.
    for (const StoreCategory& category : kStoreCategories) {
        if (present.count(std::string(category.key))) options.emplace_back(category.key);
    }
    return options;
}

std::string storeCategoryTitle(std::string_view key) { return std::string(storeCategory(key).title); }
std::string storeCategoryIcon(std::string_view key) { return std::string(storeCategory(key).icon); }

// Known kinds have fixed labels, where "sound" reads "Audio". Others are capitalised word by word,
// so "LOW poly" becomes "Low Poly".
std::string storeKindLabel(std::string_view kind) {
    const std::string normalised = lowercased(trimmedWhitespace(kind));
    if (normalised == "texture") return "Texture";
    if (normalised == "audio" || normalised == "sound") return "Audio";
    if (normalised == "mesh") return "Mesh";
    if (normalised == "material") return "Material";
    if (normalised == "animation") return "Animation";
    if (normalised == "script") return "Script";
    std::string label(kind);
    bool wordStart = true;
    for (char& c : label) {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        // Only whitespace starts a new word: "point-cloud" becomes "Point-cloud".
        wordStart = std::isspace(byte) != 0;
    }
    return label;
}

// A script can be added as it is, a mesh only with a source that is not blank, and no other kind
// at all.
bool storeItemCanAdd(const StoreCatalogItem& item) {
    const std::string kind = lowercased(item.kind);
    if (kind == "script") return true;
    return kind == "mesh" && !blank(item.source.value_or(std::string()));
}

// Uses the filled symbols for several kinds, where the category table has the outlined ones:
// "shippingbox.fill" for a mesh, "shippingbox" for its category.
std::string storeAssetIcon(std::string_view kind) {
    const std::string k = lowercased(kind);
    if (k == "material") return "paintbrush.fill";
    if (k == "mesh") return "shippingbox.fill";
    if (k == "texture" || k == "image") return "photo.fill";
    if (k == "audio" || k == "sound") return "waveform";
    if (k == "animation") return "figure.walk.motion";
    if (k == "script") return "curlybraces";
    return "bag.fill";
}

ProjectAssetTint storeAssetTint(std::string_view kind) {
    const std::string k = lowercased(kind);
    if (k == "material" || k == "audio" || k == "sound") return ProjectAssetTint::orange;
    if (k == "mesh") return ProjectAssetTint::purple;
    if (k == "texture" || k == "image") return ProjectAssetTint::green;
    if (k == "animation") return ProjectAssetTint::pink;
    if (k == "script") return ProjectAssetTint::blue;
    return ProjectAssetTint::accent;
}

// Drops directories and the last extension only: "textures/oak.png" gives "oak" and "a.b.usd"
// gives "a.b". A leading dot does not start an extension, so ".usd" stays whole. A blank name
// shows as "Asset".
std::string assetDisplayName(std::string_view name) {
    const std::string_view trimmed = trimmedWhitespace(name);
    if (trimmed.empty()) return "Asset";
    const std::string stem = std::filesystem::path(std::string(trimmed)).stem().string();
    // A name ending in a slash has no file part and so an empty stem; the trimmed text is shown
    // instead.
    return stem.empty() ? std::string(trimmed) : stem;
}

std::string projectAssetUploadMessage(const ProjectAssetUploadItem& upload) {
    // The percentage appears once there is progress to report: the message "Uploading" with 42.6
    // reads "Uploading 43%". At 0, or in another phase, the message stands alone.
    if (upload.active && upload.phase == "uploading" && upload.progress > 0) {
        return upload.message + " " + std::to_string(static_cast<long long>(std::llround(upload.progress))) + "%";
    }
    return upload.message;
}

std::optional<ProjectAssetUploadProgressBar> projectAssetUploadProgressBar(const ProjectAssetUploadItem& upload) {
    if (!upload.active) return std::nullopt;
    // Processing has no measured share, so the reported progress is ignored here.
    if (upload.phase == "processing") return ProjectAssetUploadProgressBar{true, 0};
    // NaN is caught first because std::clamp would let it through. Progress runs from 0 to 100 and
    // the bar from 0 to 1: 42.5 gives 0.425, and 130 is held at 1.
    const double fraction = std::isnan(upload.progress) ? 0 : std::clamp(upload.progress / 100, 0.0, 1.0);
    return ProjectAssetUploadProgressBar{false, fraction};
}

// Matches the catalog's exact spelling, unlike the Store versions, which ignore case: "USD" gets
// the stage symbol, "usd" the plain document.
std::string projectAssetIcon(std::string_view kind) {
    if (kind == "USD") return "square.3.layers.3d.down.backward";
    if (kind == "USDZ") return "shippingbox.fill";
    if (kind == "Layer" || kind == "Layers") return "square.3.layers.3d.top.filled";
    if (kind == "Image") return "photo";
    if (kind == "Audio") return "waveform";
    if (kind == "Mesh") return "shippingbox";
    if (kind == "Material") return "paintbrush.fill";
    if (kind == "Animation") return "figure.walk.motion";
    if (kind == "Script") return "curlybraces";
    if (kind == "Data") return "doc.text";
    return "doc";
}

ProjectAssetTint projectAssetTint(std::string_view kind) {
    if (kind == "USD") return ProjectAssetTint::accent;
    if (kind == "USDZ" || kind == "Mesh") return ProjectAssetTint::purple;
    if (kind == "Image") return ProjectAssetTint::green;
    if (kind == "Audio" || kind == "Material") return ProjectAssetTint::orange;
    if (kind == "Animation") return ProjectAssetTint::pink;
    if (kind == "Script") return ProjectAssetTint::blue;
    return ProjectAssetTint::secondary;
}

// The folder's name decides first and its contents only if no name rule applies. The rules run
// from top to bottom and the first match wins, so "material_textures" gets the material icon.
std::string projectFolderIcon(std::string_view folder, const std::vector<ProjectAssetItem>& folderAssets) {
    if (folder.empty()) return "folder";
    const std::string full = lowercased(folder);
    const std::size_t slash = full.rfind('/');
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    // The one rule that also looks at the parent folders: "game/scripts/ai" gets the script icon
    // although "ai" alone says nothing.
    if (contains(name, "script") || name == "lua" || contains(full, "/scripts")) return "curlybraces";
    if (contains(name, "material")) return "paintbrush.fill";
    if (contains(name, "texture") || contains(name, "image")) return "photo";
    if (contains(name, "audio") || contains(name, "sound") || contains(name, "music") || name == "sfx") {
        return "waveform";
    }
    if (contains(name, "animation") || name == "anim" || name == "animations") return "figure.walk.motion";
    if (contains(name, "model") || contains(name, "mesh") || contains(name, "geometry") || name == "fbx") {
        return "shippingbox";
    }
    if (contains(name, "layer")) return "square.3.layers.3d.top.filled";
    if (contains(name, "scene") || name == "usd" || name == "stages") return "square.3.layers.3d.down.backward";
    if (contains(name, "data") || contains(name, "config") || name == "json") return "doc.text";

    // Counted in catalog order, so the first kind to reach the top count keeps it.
    std::vector<std::pair<std::string, int>> counts;
    for (const ProjectAssetItem& asset : folderAssets) {
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == asset.kind; });
        if (found == counts.end()) {
            counts.emplace_back(asset.kind, 1);
        } else {
            ++found->second;
        }
    }
    // On a tie max_element returns the earliest pair, which is the kind seen first: Mesh, Image,
    // Image, Mesh gives Mesh.
    const auto winner = std::max_element(counts.begin(), counts.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // A folder without assets leaves no winner to dereference, so that test must come first. A
    // winning kind without a name gets the same plain icon.
    if (winner == counts.end() || winner->first.empty()) return "folder.fill";
    return projectAssetIcon(winner->first);
}

std::string materialShaderModelTitle(std::string_view id) {
    const std::string_view trimmed = trimmedWhitespace(id);
    // "toon" is shown under the title of "lit", and any id other than these three, a blank one
    // included, counts as "pbr".
    const std::string_view normalised = trimmed == "unlit" ? "unlit" : (trimmed == "lit" || trimmed == "toon") ? "lit" : "pbr";
    for (const MaterialShaderModelOption& option : kMaterialShaderModelOptions) {
        if (option.id == normalised) return std::string(option.title);
    }
    return "PBR";
}

// Titles do not always follow the enumerator: mesh reads "Models" and sound reads "Audio". Without
// a default case, compilers can warn when a new type is not handled; the return after the switch
// covers values outside the enum.
std::string projectAssetClassTitle(ProjectAssetClassType type) {
    switch (type) {
    case ProjectAssetClassType::prefab: return "Prefabs";
    case ProjectAssetClassType::mesh: return "Models";
    case ProjectAssetClassType::material: return "Materials";
    case ProjectAssetClassType::texture: return "Textures";
    case ProjectAssetClassType::sound: return "Audio";
    case ProjectAssetClassType::font: return "Fonts";
    case ProjectAssetClassType::script: return "Scripts";
    case ProjectAssetClassType::animation: return "Animations";
    }
    return {};
}

std::string projectAssetClassIcon(ProjectAssetClassType type) {
    switch (type) {
    case ProjectAssetClassType::prefab: return "shippingbox";
    case ProjectAssetClassType::mesh: return "cube.transparent";
    case ProjectAssetClassType::material: return "paintbrush.fill";
    case ProjectAssetClassType::texture: return "photo";
    case ProjectAssetClassType::sound: return "waveform";
    case ProjectAssetClassType::font: return "textformat";
    case ProjectAssetClassType::script: return "curlybraces";
    case ProjectAssetClassType::animation: return "figure.walk.motion";
    }
    return {};
}

// The form for a single asset; "Audio" is the same as in the plural.
std::string projectAssetClassSingularTitle(ProjectAssetClassType type) {
    switch (type) {
    case ProjectAssetClassType::prefab: return "Prefab";
    case ProjectAssetClassType::mesh: return "Model";
    case ProjectAssetClassType::material: return "Material";
    case ProjectAssetClassType::texture: return "Texture";
    case ProjectAssetClassType::sound: return "Audio";
    case ProjectAssetClassType::font: return "Font";
    case ProjectAssetClassType::script: return "Script";
    case ProjectAssetClassType::animation: return "Animation";
    }
    return {};
}

// An empty folder is the project root. Otherwise the last path component is shown, "props" for
// "assets/props"; a path ending in a slash has none and is shown whole.
std::string projectFolderTitle(std::string_view folder) {
    if (folder.empty()) return "Project";
    const std::string name = std::filesystem::path(std::string(folder)).filename().string();
    return name.empty() ? std::string(folder) : name;
}

std::string projectBrowserTitle(const ProjectBrowserSelection& selection, std::string_view storeKindFilter) {
    switch (selection.kind) {
    case ProjectBrowserSelection::Kind::assetType: return projectAssetClassTitle(selection.assetType);
    case ProjectBrowserSelection::Kind::folder: return projectFolderTitle(selection.folder);
    case ProjectBrowserSelection::Kind::materials: return "Materials";
    // The filter matters only here; the other sections ignore it.
    case ProjectBrowserSelection::Kind::store: return storeKindFilter.empty() ? "Store" : storeCategoryTitle(storeKindFilter);
    }
    return {};
}

// Composing before case folding makes an accented letter match whether it is stored as one code
// point or as a letter plus a combining mark. Query and field must both pass through here, or
// equal text could differ.
QString foldedSearchField(std::string_view field) {
    return QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()))
        .normalized(QString::NormalizationForm_C)
        .toCaseFolded();
}

// Only the query is trimmed, so a stray space typed at its end does not prevent a match; fields
// keep their whitespace.
QString foldedSearchText(std::string_view text) { return foldedSearchField(trimmedWhitespace(text)); }

// Expects a query already folded by foldedSearchText, so one search can fold it once and test many
// fields.
bool searchFieldContains(std::string_view field, const QString& foldedQuery) {
    // Every string contains the empty one, so without this test a blank query would match
    // everything.
    if (foldedQuery.isEmpty()) return false;
    return foldedSearchField(field).contains(foldedQuery);
}

// The order decides: an abstract class that also has a base reads "Abstract", not "Variant". A
// concrete class without a base gets no badge, and only "Variant" is tinted.
std::optional<AssetClassRowBadge> assetClassRowBadge(const ProjectAssetItem& asset) {
    if (!asset.descriptor) return AssetClassRowBadge{"Content", false};
    if (asset.descriptor->abstract) return AssetClassRowBadge{"Abstract", false};
    if (!asset.descriptor->baseIdentifier.empty()) return AssetClassRowBadge{"Variant", true};
    return std::nullopt;
}

// A seamless transition suppresses the message even while connecting or refreshing.
std::optional<std::string> projectLoadingMessage(const ProjectLoadingState& state) {
    // The words are the inspector's loading rule; the browser only adds that
    // nothing in flight shows no loading view at all.
    if (state.seamlessTransition || !(state.connecting || state.refreshingStage)) return std::nullopt;
    return projectLoadingMessage(false, state.connecting, state.transitionMessage, state.refreshingStage);
}

bool projectAssetHasAudioButton(const ProjectAssetItem& asset) {
    // The preview's own test, so no button leads to its refusal (an "m4a" is
    // audio, but nothing here decodes it).
    return isAudio(asset) && isPlayableAudioPreviewExtension(asset.path);
}

// Shift is tested first, so Shift and Control together select a range. On macOS Qt reports the
// Command key as Control by default, so Command toggles there.
HierarchySelectionMode projectSelectionMode(Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ShiftModifier)) return HierarchySelectionMode::range;
    if (modifiers.testFlag(Qt::ControlModifier)) return HierarchySelectionMode::toggle;
    return HierarchySelectionMode::replace;
}

}  // namespace tovel::editor
