#pragma once

// How the open scene refers to a project file, and the prim name an asset
// is placed under.
//
// A hosted scene is taken to lie in the project's "Scenes" folder, so its
// references are relative to that folder; a local scene's references are
// relative to its own file's folder.

#include <string>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// The project server URL or the remote stage URL is set (trimmed).
bool isHostedProject(const EditorConfiguration& configuration);

// `to` relative to the folder `fromFolder`, both standardised: ".." per
// remaining folder component, then the rest of `to`. The root "/" counts as
// a component, so two absolute paths always have it in common. The whole of
// `to` when the folder is empty or nothing is in common (a relative and an
// absolute path); the last component of `to` when nothing remains.
std::string relativePath(const std::string& fromFolder, const std::string& to);

// The asset's file: its path when absolute, else under the project folder
// (itself under the workspace root when relative), else under the root.
std::string assetAbsolutePath(const ProjectAssetItem& item, const EditorConfiguration& configuration);

std::string authoredReferenceURI(const ProjectAssetItem& item, const EditorConfiguration& configuration);

// FBX files are read through the mesh importer here, so the answer is
// always yes; kept as a question so callers read as the rule is written.
bool usdFbxAvailable();

// The asset's name without its extension, "Reference" when empty, made a
// valid prim name.
std::string primNameBase(const ProjectAssetItem& item);

}  // namespace tovel::editor
