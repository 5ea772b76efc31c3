#pragma once

// What a drop on an asset class's source slot takes: local files of a
// text/uri-list are imported as the class's source; otherwise the first
// plain text names a project asset ("tovel-asset:" and a path, or a bare
// path) that becomes the source. A text is never read as a file on disk.

#include <functional>
#include <string>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

class QMimeData;

namespace tovel::editor {

class EditorModel;

struct DescriptorSourceDropServices {
    std::function<const EditorClientDocumentSnapshot&()> snapshot;
    std::function<void(const ProjectAssetItem& target, const ProjectAssetItem& source)> assignDescriptorSource;
    std::function<void(std::string)> setStatus;
};

// A text dropped on the source slot of `target`.
void assignDroppedDescriptorSource(const std::string& text, const ProjectAssetItem& target,
                                   const DescriptorSourceDropServices& services);

// True when the drop is taken (files whose import started, or a text).
bool acceptDescriptorSourceDrop(EditorModel& model, const QMimeData& data, const ProjectAssetItem& target);

}  // namespace tovel::editor
