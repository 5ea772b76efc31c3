/*
 * Keeps one live preview view per asset path and one per item id, creating or updating it as part
 * of painting. Each paint call finds the view, brings it up to date, marks it on screen and then
 * draws it, so painting is also what starts requests. The keepOnly calls are the other half: the
 * owner must pass the visible keys, or views that scrolled away stay on screen as far as their
 * requests are concerned. Both kinds of view report through the one `changed` signal, whose
 * argument is thus either a path or an item id.
 */
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

// One asset's view with the inputs it was last updated from, which pictureFor() compares to skip
// needless work. Once filled, exactly one of `image` and `script` is set.
struct ProjectAssetPreviews::Picture {
    ProjectAssetItem asset;
    double cornerRadius = 0;
    bool previewEnabled = false;
    std::int64_t composedEpoch = 0;
    std::string scopePrefix;
    std::unique_ptr<AssetPreviewImageView> image;
    std::unique_ptr<ScriptAssetPreviewView> script;
};

ProjectAssetPreviews::ProjectAssetPreviews(EditorModel& model, Look look, QObject* parent)
    : QObject(parent), model_(model), look_(std::move(look)) {}

// Defined here because destroying the map of pictures needs the complete Picture type, which the
// header only declares.
ProjectAssetPreviews::~ProjectAssetPreviews() = default;

// Returns the path's picture, made or updated as needed. The picture lives on the heap, so the
// reference survives growth of the map, but not the removal or replacement of that picture.
ProjectAssetPreviews::Picture& ProjectAssetPreviews::pictureFor(const ProjectAssetItem& asset, double cornerRadius,
                                                                bool previewEnabled) {
    // Inserts an empty slot for a path not seen before; the code below fills it.
    std::unique_ptr<Picture>& slot = pictures_[asset.path];
    const std::int64_t epoch = model_.composedPreviewRefreshEpoch();
    // The common repaint: with the asset, radius, enabled flag and epoch all equal, no spec is
    // built and the view is left alone.
    if (slot && slot->asset == asset && slot->cornerRadius == cornerRadius && slot->previewEnabled == previewEnabled &&
        slot->composedEpoch == epoch) {
        return *slot;
    }
    const std::string scope = model_.projectAssetScopeCachePrefix();
    const ProjectAssetPreviewSpec spec = projectAssetPreviewSpec(
        asset, previewEnabled, scope, model_.projectAssetPreviewCacheKey(asset), epoch, look_.symbol(asset));
    // An asset whose path stays but which turns from image to script, or back, needs the other
    // view class, so its slot is rebuilt.
    const bool sameShape = slot && (spec.script ? slot->script != nullptr : slot->image != nullptr);
    // A new project scope is a new state key: the old view's state would
    // show the other project's picture.
    if (!sameShape || slot->scopePrefix != scope) slot.reset();
    if (!slot) {
        slot = std::make_unique<Picture>();
        // The connections outlive this call, so they hold their own copy of the path rather than
        // the caller's asset.
        const std::string path = asset.path;
        if (spec.script) {
            slot->script = std::make_unique<ScriptAssetPreviewView>(model_, asset, cornerRadius, look_.paintSymbol);
            connect(slot->script.get(), &ScriptAssetPreviewView::changed, this, [this, path] { emit changed(path); });
        } else {
            // The constructor needs just the state key and disk flag, which select the state for
            // the view's lifetime. The other fields follow through setFields() below, before the
            // view first comes on screen and can ask for anything.
            AssetPreviewImageView::Fields fields;
            fields.stateKey = spec.stateKey;
            fields.persistToDisk = spec.persistToDisk;
            slot->image = std::make_unique<AssetPreviewImageView>(model_, fields, look_.paintSymbol);
            connect(slot->image.get(), &AssetPreviewImageView::changed, this, [this, path] { emit changed(path); });
        }
    }
    slot->asset = asset;
    slot->cornerRadius = cornerRadius;
    slot->previewEnabled = previewEnabled;
    slot->composedEpoch = epoch;
    slot->scopePrefix = scope;
    if (slot->script) {
        // Does little when the script's preview key is unchanged; with a new key it switches state
        // and emits `changed`, which can therefore happen in the middle of a paint. A listener
        // must not drop this picture from within that signal.
        slot->script->setAsset(asset, cornerRadius);
    } else {
        AssetPreviewImageView::Fields fields;
        fields.previewKey = spec.previewKey;
        fields.stateKey = spec.stateKey;
        fields.query = spec.query;
        fields.systemName = spec.systemName;
        fields.tint = look_.tint(spec.tintKind);
        fields.cornerRadius = cornerRadius;
        fields.previewEnabled = spec.previewEnabled;
        fields.refreshEpoch = spec.refreshEpoch;
        fields.persistToDisk = spec.persistToDisk;
        slot->image->setFields(std::move(fields));
    }
    return *slot;
}

void ProjectAssetPreviews::projectAssetPreview(QPainter& painter, const QRectF& box, const ProjectAssetItem& asset,
                                               double cornerRadius, bool previewEnabled) {
    Picture& picture = pictureFor(asset, cornerRadius, previewEnabled);
    if (picture.script) {
        picture.script->setOnScreen(true);
        picture.script->paint(painter, box);
    } else {
        // Goes before painting so that a request that marks the state pending already shows its
        // placeholder in this first paint.
        picture.image->setOnScreen(true);
        picture.image->paint(painter, box);
    }
}

// Erasing a picture destroys its view, and the view's destructor cancels the request. An empty set
// drops every picture of a project asset; items are untouched.
void ProjectAssetPreviews::keepOnly(const std::set<std::string>& visiblePaths) {
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (visiblePaths.count(it->first) == 0) {
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

void ProjectAssetPreviews::paintItem(QPainter& painter, const QRectF& box, const std::string& id,
                                     AssetPreviewImageView::Fields fields) {
    std::unique_ptr<AssetPreviewImageView>& view = items_[id];
    // A view holds on to its first state, so a new key under the same id calls for a new view;
    // setFields() alone would go on showing the old picture.
    if (view && view->fields().stateKey != fields.stateKey) view.reset();
    if (!view) {
        // The fields are copied here in full, so a new view needs no setFields() call.
        view = std::make_unique<AssetPreviewImageView>(model_, fields, look_.paintSymbol);
        connect(view.get(), &AssetPreviewImageView::changed, this, [this, id] { emit changed(id); });
    } else {
        view->setFields(std::move(fields));
    }
    view->setOnScreen(true);
    view->paint(painter, box);
}

void ProjectAssetPreviews::keepOnlyItems(const std::set<std::string>& visibleIDs) {
    std::erase_if(items_, [&](const auto& item) { return visibleIDs.count(item.first) == 0; });
}

// Null for an id that was not painted or has been dropped; otherwise the pointer lasts until the
// view is dropped or its state key changes.
const AssetPreviewImageView* ProjectAssetPreviews::itemView(const std::string& id) const {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second.get();
}

std::size_t ProjectAssetPreviews::waitingCount() const {
    // Pending is what draws the placeholder or the breathing, and a request
    // sets it as it starts, so a picture painted once is counted from then.
    const auto waiting = [](const AssetPreviewImageView& view) {
        return view.fields().previewEnabled && view.state().pending();
    };
    std::size_t count = 0;
    for (const auto& [path, picture] : pictures_) {
        // A script waits until its text has a value, and an empty text counts as arrived. One
        // script without text, one enabled pending image and one disabled pending image make 2.
        if (picture->script ? !picture->script->state().text() : waiting(*picture->image)) ++count;
    }
    for (const auto& [id, view] : items_) {
        if (waiting(*view)) ++count;
    }
    return count;
}

// Null both for an unknown path and for a path shown as a script; scriptView() mirrors this for
// images.
const AssetPreviewImageView* ProjectAssetPreviews::imageView(const std::string& path) const {
    const auto found = pictures_.find(path);
    return found == pictures_.end() ? nullptr : found->second->image.get();
}

const ScriptAssetPreviewView* ProjectAssetPreviews::scriptView(const std::string& path) const {
    const auto found = pictures_.find(path);
    return found == pictures_.end() ? nullptr : found->second->script.get();
}

}  // namespace tovel::editor
