#pragma once

// The worker step of a client document rebuild: the stage of the input
// with the created assets it does not list yet, indexed into one snapshot.
// It reads only its input, so it runs on the builder's thread while the
// GUI thread goes on; a build that a newer one replaced gives nothing.
//
// Also the key of a scope's cached remote stage, which such a rebuild
// starts from when a project or workspace is opened again.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

struct EditorClientDocumentBuildInput {
    StageInspection stage;
    // When set, the build copies this document's stage on its own thread
    // instead of taking `stage`, which the GUI thread then hands over
    // without copying it.
    std::shared_ptr<const EditorClientDocumentSnapshot> published;
    // The created prims' identities given since the published stage, each
    // write applied in turn to the build's copy of it.
    std::vector<std::vector<EditClientCreatedPrim>> createdPrimIdentities;
    // Without `published`: the document shown when `stage` was taken. A
    // stage read again from the server shares the records it did not
    // change with the stage shown, so when it shares most of this
    // document's prims the build brings the document over to it as it does
    // the published one, instead of indexing everything afresh.
    std::shared_ptr<const EditorClientDocumentSnapshot> base;
    // The published (or base) document's project is still the project's,
    // and `projectAssets` is not read; otherwise the build indexes
    // `projectAssets` afresh. Either way, where it brings that document over
    // (the published one always, the base when it shares most prims), the
    // stage's part comes by what differs (withStage, withStageAndProject)
    // instead of being indexed afresh.
    bool publishedProjectCurrent = false;
    std::vector<ProjectAssetItem> projectAssets;
    // Assets just created that the stage may not list yet.
    std::vector<UsdAsset> pendingCreatedAssets;
    // Not read by the build; the scheduler compares it when the result returns.
    std::uint64_t generation = 0;
};

// Set from the GUI thread when a newer build replaces this one; read by
// the builder's thread.
using BuildCancellation = std::shared_ptr<const std::atomic<bool>>;

class EditorClientDocumentBuilder {
public:
    // None when cancelled before the snapshot is made or after it (never in
    // the middle). A pending asset whose path the stage lists is skipped;
    // the others follow the stage's own assets, in order (two pending
    // records with one path both go in: only the stage's paths are checked).
    static std::optional<EditorClientDocumentSnapshot> build(EditorClientDocumentBuildInput input,
                                                             const BuildCancellation& cancellation = {});
};

// The six scope texts joined with LF, an empty workspace written "main";
// nothing trimmed or escaped.
std::string remoteStageCacheKey(const SharedClientScope& scope);

}  // namespace tovel::editor
