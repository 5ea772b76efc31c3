#pragma once

// What a project asset or a payload dropped onto the scene (a hierarchy row
// or the viewport) does: a USD reference, a mesh instance with its asset
// registration, a material binding, an audio source, a reparent, or one of
// the fixed refusals in the status line. Every refusal queues nothing.
//
// The operations read the model's state and act through the services
// below, so they run against the model or a recording stand-in alike. An
// asset registration is queued before the prim edit that uses it, and the
// queue is submitted once, after the last edit of an operation. GUI thread
// only.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// What a Store payload dropped on the scene does: import and place it, or
// place a temporary preview.
enum class StoreDropBehavior { buy, preview };

using Translation = std::optional<std::vector<double>>;

struct SceneAssetDropServices {
    std::function<const EditorClientDocumentSnapshot&()> snapshot;
    std::function<const EditorConfiguration&()> configuration;
    // A past revision is shown read-only.
    std::function<bool()> historyPreview;
    std::function<void(std::string)> setStatus;
    std::function<void(AtomicOperation)> queue;
    std::function<void()> submitNextOperation;
    std::function<std::string(const std::string& base, const std::string& parentPath, std::set<std::string>& reserved)>
        uniquePrimName;
    std::function<void(const std::string& materialPath, const std::string& targetPath)> applyMaterialAsset;
    std::function<void(const std::vector<std::string>& sourcePaths, const std::string& targetPath)> reparentPrims;
    // Unset until the Store operations exist: a Store payload is then
    // refused as unsupported.
    std::function<void(const std::string& uri, const std::string& onto, const Translation&)> dropStoreItem;
    std::function<void(const std::string& uri, const std::string& onto, const Translation&)> previewStoreItem;
};

class SceneAssetDrops {
public:
    explicit SceneAssetDrops(SceneAssetDropServices services) : services_(std::move(services)) {}

    void dropProjectAsset(const std::string& path, const std::string& onto, const Translation& translation);
    void referenceUsdAsset(const std::string& path, const std::string& onto, const Translation& translation);
    // `acceptedStatus`: the report of the import or purchase being placed,
    // shown again once the placing edit is accepted (empty: the reply's).
    void referenceUsdAsset(const ProjectAssetItem& item, const std::string& onto, const Translation& translation,
                           const std::string& acceptedStatus = {});
    void instantiateModelAsset(const ProjectAssetItem& item, const std::string& onto, const std::string& storeURI,
                               const Translation& translation, const std::string& acceptedStatus = {});
    void audioSourceAsset(const ProjectAssetItem& item, const std::string& onto, const Translation& translation,
                          const std::string& acceptedStatus = {});
    // Routes a text payload dropped onto the prim `onto`.
    void handleSceneAssetDropPayload(const std::string& payload, const std::string& onto, StoreDropBehavior behavior,
                                     const Translation& translation, bool allowPrimReparent);

private:
    std::string parentFor(const std::string& onto) const { return onto.empty() ? std::string("/World") : onto; }
    std::string uniqueName(const std::string& base, const std::string& parent) const;

    SceneAssetDropServices services_;
};

}  // namespace tovel::editor
