#pragma once

// What the browser area draws, as one flat list of entries: section headers
// and notes of the search, tiles or rows of project assets, uploads,
// materials and Store items, and the class tree's rows (with their depth and
// disclosure in the outline, and their family in the icon blocks). Built
// from the browser once per change of its inputs; the item model shows it.

#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "apps/usd_editor/project_pane/project_browser.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"

namespace tovel::editor {

struct ProjectBrowserEntry {
    enum class Kind { header, note, loading, projectAsset, upload, material, store };
    Kind kind = Kind::note;
    // What a click selects; none for headers, notes and uploads.
    std::optional<ProjectAssetSelection> selection;
    std::string title;
    // The secondary text the entry shows: a Store item's description, a
    // material row's "Material", an outline class's badge; tiles and rows of
    // project files and uploads show none (the kind is the picture's, an
    // upload's message its help).
    std::string subtitle;
    std::string symbol;
    ProjectAssetTint tint = ProjectAssetTint::secondary;
    // A material is drawn in its own base colour, not a kind's tint.
    std::optional<QColor> swatch;
    // The drag payload; empty when the entry cannot be dragged.
    std::string payload;
    // The hover help of the whole tile or row.
    std::string help;
    // Just created and not listed yet: the tile breathes.
    bool pending = false;
    // An upload's bar, while it runs.
    std::optional<ProjectAssetUploadProgressBar> uploadBar;
    // An upload past "uploading": the path of the asset whose real picture
    // its tile shows (empty before).
    std::string uploadedPath;
    // A project asset that came from the Store wears a "Store" chip.
    bool storeLinked = false;
    // A Store item's button ("Use" or "Add"; empty elsewhere) and its help.
    std::string buttonCaption;
    std::string buttonHelp;
    bool buttonEnabled = false;
    // The subtitle in the entry's tint rather than the secondary colour.
    bool subtitleTinted = false;
    // An outline class row whose class reports problems wears a warning.
    bool warning = false;
    // A header's count.
    int count = 0;
    // The class tree: depth and disclosure in the outline, family in the
    // icons, where a class with rows below it wears their count as a badge
    // that opens and closes the family.
    int descendantCount = 0;
    int depth = 0;
    bool isParent = false;
    bool collapsed = false;
    std::string groupID;
    // The class a class-tree entry shows (none elsewhere: a whole record per
    // tile of a large folder would cost more than the rest of the entry).
    std::optional<ProjectAssetItem> asset;

    bool operator==(const ProjectBrowserEntry&) const = default;
};

// A note alone fills the whole area (an empty folder, no search matches),
// and so does the loading view.
std::vector<ProjectBrowserEntry> projectBrowserEntries(const ProjectBrowser& browser);

}  // namespace tovel::editor
