#pragma once

// What the viewport draws while a payload hovers over it. The reference
// texts of project files (how the open scene names a file) live with the
// model's write path and are included here for the drop code.

#include <string>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"

namespace tovel::editor {

// Prefix tests and lookups in the prepared snapshot only: called for every
// hover update.
EditorViewportDropBounds viewportDropBounds(const std::string& payload, const EditorClientDocumentSnapshot& snapshot);

}  // namespace tovel::editor
