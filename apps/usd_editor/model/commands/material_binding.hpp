#pragma once

// Binding a material to prims: the "material" property of the
// "MaterialBinding" component on the target entity. A project or stage
// material (named by its USD path) shows at once: the local stage, the
// drafts, the pointer's resolving mark and the live and viewport previews
// all take the path before the helper answers. A Store material (named by
// its URI) only queues; the viewport shows it when the server's change
// arrives. Outcomes are the status line; a refusal of every queued edit
// keeps the queue's text. GUI thread only.

#include <string>

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

class EditorModel;

inline constexpr const char* kMaterialBindingType = "MaterialBinding";
inline constexpr const char* kMaterialBindingProperty = "material";

// `submit` false leaves the edits queued for a later submission (the
// selection variant queues several prims and sends once).
void applyStoreMaterial(EditorModel& model, const StoreCatalogItem& item, const std::string& targetPath,
                        bool submit);
void applyStoreMaterialToSelection(EditorModel& model, const StoreCatalogItem& item);
void applyMaterialAsset(EditorModel& model, const std::string& materialPath, const std::string& targetPath);
void applyMaterialAssetToSelection(EditorModel& model, const UsdAsset& asset);
// Every prim record whose path or entity path is the entity takes the
// binding (the component enabled, its "material" written or appended),
// then the drafts record the value.
void setLocalMaterialBinding(EditorModel& model, const std::string& entityPath, const std::string& materialPath);

}  // namespace tovel::editor
