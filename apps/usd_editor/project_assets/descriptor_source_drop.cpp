/*
 * Two steps handle a drop on a source slot. The outer function sends local file URLs to the
 * model's import and wraps the model in three callbacks for a text drop. The inner one needs
 * nothing but those callbacks and looks the text up in the snapshot, then either assigns the asset
 * found or reports a refusal.
 */
#include "apps/usd_editor/project_assets/descriptor_source_drop.hpp"

#include <algorithm>
#include <vector>

#include <QMimeData>
#include <QUrl>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

void assignDroppedDescriptorSource(const std::string& text, const ProjectAssetItem& target,
                                   const DescriptorSourceDropServices& services) {
    std::string_view path = trimmedWhitespace(text);
    constexpr std::string_view prefix = "tovel-asset:";
    // Trimming comes first so that leading blanks cannot hide the prefix: "
    // tovel-asset:Models/Crate.fbx\n" ends up as the key "Models/Crate.fbx". The lookup is exact,
    // so letter case matters.
    if (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
    const auto& byPath = services.snapshot().projectAssetsByPath;
    const auto found = byPath.find(std::string(path));
    if (found == byPath.end()) return services.setStatus("Drop a compatible project source or a file from disk");
    services.assignDescriptorSource(target, found->second);
}

bool acceptDescriptorSourceDrop(EditorModel& model, const QMimeData& data, const ProjectAssetItem& target) {
    const QList<QUrl> urls = data.urls();
    // One local URL is enough to choose the import, and the whole list is then passed on,
    // non-local URLs included.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
        return model.importDescriptorSourceFiles(std::vector<QUrl>(urls.begin(), urls.end()), target);
    }
    if (!data.hasText()) return false;
    DescriptorSourceDropServices services;
    services.snapshot = [&model]() -> const EditorClientDocumentSnapshot& {
        // The callback returns a reference, so the fallback must outlive the call. With no
        // snapshot yet, every path misses and the refusal is shown.
        static const EditorClientDocumentSnapshot empty;
        const SnapshotPointer& snapshot = model.clientDocument().snapshot();
        return snapshot ? *snapshot : empty;
    };
    services.assignDescriptorSource = [&model](const ProjectAssetItem& asset, const ProjectAssetItem& source) {
        model.assignDescriptorSource(asset, source);
    };
    services.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    assignDroppedDescriptorSource(data.text().toStdString(), target, services);
    // A refused text also counts as taken; the status line carries the outcome.
    return true;
}

}  // namespace tovel::editor
