/*
 * Puts asset prims under /World/TovelAssets, either from an explicit replace or remove operation
 * or from a record of the project's asset catalog. Both routes first work out the folder of the
 * layer being edited, because the file paths they store are written relative to it, and both then
 * set the prim active and give it a name, a kind and a source, or a reference to a descriptor. The
 * operation route runs inside an OperationFrame: the journal is told of the prim and of a preview
 * file before they are touched, a failed step leaves through frame.fail(), and success is reported
 * after frame.finish(). The catalog route has no frame and answers failure with an invalid prim.
 */
#include "pipeline/stage_store/catalog_assets.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/json_escape.hpp"
#include "libs/usd/gf/vec.hpp"
#include "pipeline/catalog/composed_project_asset_catalog.hpp"
#include "pipeline/catalog/store_catalog.hpp"
#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cooked_asset_payloads.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/prim/prim_name.hpp"
#include "pipeline/prim/project_scope.hpp"
#include "pipeline/prim/store_uri.hpp"
#include "pipeline/reader/source_assets.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"
#include "pipeline/stage_store/component_prims.hpp"
#include "pipeline/stage_store/layer_text.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/preview_network.hpp"
#include "pipeline/stage_store/prim_writes.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <system_error>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfPath;
using usd::TfToken;
using usd::UsdPrim;
using usd::VtValue;
namespace Types = usd::SdfValueTypeNames;

namespace {

const SdfPath kAssetsPath("/World/TovelAssets");

// The folder of the layer that receives the edit (one with no file yet by
// its identifier, from `relative_base`); none for an anonymous layer.
std::optional<fs::path> receiving_folder(const usd::SdfLayerHandle& layer, const fs::path& relative_base) {
    // A layer with a folder of its own settles the question; the identifier is the fallback. With
    // the identifier "Layers/edit.usda" and relative_base "/p/scenes" the result is
    // "/p/scenes/Layers".
    if (const fs::path folder = layer_folder(layer); !folder.empty()) return folder;
    if (!layer) return std::nullopt;
    const std::string& identifier = layer->GetIdentifier();
    if (identifier.empty() || identifier.starts_with("anon:")) return std::nullopt;
    fs::path path(identifier);
    if (!path.is_absolute()) path = relative_base / path;
    return path.lexically_normal().parent_path();
}

bool write(const UsdPrim& prim, const char* name, const usd::SdfValueTypeName& type, const VtValue& value) {
    return get_or_create_attr(prim, TfToken(name), type).Set(value);
}

// Writes the material twice: as tovel: attributes on the prim and as inputs of its preview surface
// shader, so a change to one set has to be matched in the other. The emissive colour and the
// fourth base colour component, as opacity, go to the shader alone. The first failed write ends
// the chain and leaves the earlier ones in place, which is why the caller answers false with
// frame.fail().
bool write_material(const UsdPrim& prim, const Material& material) {
    const auto& c = material.base_color;
    // Modes other than 1 and 2 fall back to "opaque", so an unknown number still gives a valid
    // word.
    const char* alpha = material.alpha_mode == 1 ? "mask" : material.alpha_mode == 2 ? "blend" : "opaque";
    const char* surfaces[] = {"opaque", "cutout", "decalCutout", "decalBlend", "transparent"};
    const char* surface = material.surface_mode <= 4 ? surfaces[material.surface_mode] : "opaque";
    const usd::GfVec3f base(c[0], c[1], c[2]);
    if (!write(prim, "tovel:shaderModel", Types::Token, VtValue(TfToken(material.shader_model))) ||
        !write(prim, "tovel:baseColor", Types::Color3f, VtValue(base)) ||
        !write(prim, "tovel:roughness", Types::Float, VtValue(material.roughness)) ||
        !write(prim, "tovel:metallic", Types::Float, VtValue(material.metallic)) ||
        !write(prim, "tovel:alphaMode", Types::Token, VtValue(TfToken(alpha))) ||
        !write(prim, "tovel:alphaCutoff", Types::Float, VtValue(material.alpha_cutoff)) ||
        !write(prim, "tovel:surfaceMode", Types::Token, VtValue(TfToken(surface))) ||
        !write(prim, "tovel:decalLayer", Types::Int, VtValue(static_cast<int>(material.decal_layer)))) {
        return false;
    }
    const usd::UsdShadeShader shader = ensure_preview_surface_shader(prim);
    if (!shader) return false;
    const auto& e = material.emissive_color;
    // The threshold is nonzero only for mask materials, since a preview surface with a threshold
    // above zero cuts out instead of blending. A blend material (mode 2) with alpha_cutoff 0.5
    // gets 0.0 here, while tovel:alphaCutoff still holds 0.5.
    return shader.CreateInput(TfToken("diffuseColor"), Types::Color3f).Set(VtValue(base)) &&
           shader.CreateInput(TfToken("roughness"), Types::Float).Set(VtValue(material.roughness)) &&
           shader.CreateInput(TfToken("metallic"), Types::Float).Set(VtValue(material.metallic)) &&
           shader.CreateInput(TfToken("opacity"), Types::Float).Set(VtValue(c[3])) &&
           shader.CreateInput(TfToken("opacityThreshold"), Types::Float)
               .Set(VtValue(material.alpha_mode == 1 ? material.alpha_cutoff : 0.0f)) &&
           shader.CreateInput(TfToken("emissiveColor"), Types::Color3f).Set(VtValue(usd::GfVec3f(e[0], e[1], e[2])));
}

// A local stand-in file for a store mesh, in the project's Assets/Store
// folder; the store URI is JSON-escaped into it. None when the project, the
// folder or the file cannot be had.
std::optional<fs::path> write_store_mesh_preview(const std::string& scene, const std::string& prim_name,
                                                 const std::string& uri, EditJournal& journal) {
    const std::optional<fs::path> root = nearest_project_root(scene);
    if (!root) return std::nullopt;
    const fs::path file = *root / "Assets" / "Store" / (prim_name + ".tovelstoremesh");
    // The journal hears of the file before it is written, so what it records is the state from
    // before this operation.
    journal.record_file(file);
    std::string text = "{\n  \"kind\": \"store-mesh-preview\",\n  \"source\": \"";
    append_json_escaped(text, uri);
    text += "\"\n}\n";
    if (!write_file_atomically(file, std::as_bytes(std::span(text.data(), text.size()))).ok()) return std::nullopt;
    return file;
}

}  // namespace

// Authors the prim of a catalog asset at the path the catalog knows it by. `layer` serves only to
// find the folder for relative paths; the writes go to the stage's current edit target, so the
// caller must have made `layer` that target.
UsdPrim materialize_project_catalog_asset_prim(const usd::UsdStageRefPtr& stage, const std::string& scene_path,
                                               const SdfPath& path, const usd::SdfLayerHandle& layer,
                                               std::optional<AssetKind> required_kind) {
    // HasPrefix also holds for the path itself, so the assets scope needs its own refusal.
    if (!stage || !layer || !path.HasPrefix(kAssetsPath) || path == kAssetsPath) return {};
    const std::optional<fs::path> root = find_project_files_root(scene_path);
    if (!root) return {};
    const ComposedProjectAssetCatalog catalog = list_composed_project_asset_catalog(*root);
    const ComposedProjectAssetRecord* record = catalog.find_by_asset_path(path.GetString());
    if (!record || !record->runtime_eligible || (required_kind && record->kind != *required_kind)) return {};
    const std::optional<fs::path> folder = receiving_folder(layer, fs::path(scene_path).parent_path());
    if (!folder) return {};
    const fs::path target = record->is_asset_class ? *root / record->descriptor_path : fs::path(record->file_path);
    const std::optional<std::string> relative = relative_to_folder(target, *folder);
    if (!relative) return {};
    // The first write to the stage: the refusals above come earlier, so an unknown, ineligible or
    // wrong-kind asset leaves no empty scope behind.
    if (!define_assets_scope(stage)) return {};
    // An asset class gets an untyped override, so its type and properties come through the
    // reference to its descriptor file. Other records have nothing to inherit and need a defined,
    // typed prim.
    const UsdPrim prim = record->is_asset_class
                             ? stage->OverridePrim(path)
                             : stage->DefinePrim(path, TfToken(record->kind == AssetKind::material ? "Material" : "Scope"));
    // The active opinion is written out because a Remove operation leaves active = false on the
    // same path, which would keep the prim hidden.
    if (!prim || !prim.SetActive(true)) return {};
    if (record->is_asset_class) {
        if (!prim.GetReferences().AddReference(*relative)) return {};
        return prim;
    }
    if (!write(prim, "tovel:name", Types::String, VtValue(record->name)) ||
        !write(prim, "tovel:assetType", Types::Token, VtValue(TfToken(project_asset_kind_token(record->kind)))) ||
        !write(prim, "tovel:source", Types::Asset, VtValue(usd::SdfAssetPath(*relative)))) {
        return {};
    }
    return prim;
}

bool UsdStageStore::apply_asset_operation(const std::string& scene, const AssetOperation& operation,
                                          const std::string& layer_id) const {
    OperationFrame frame(scene, layer_id);
    if (!frame.ready()) return false;
    const fs::path scene_folder(scene_directory(scene));
    const fs::path base = receiving_folder(frame.edit_layer(), scene_folder).value_or(scene_folder);
    const std::string prim_name = sanitize_prim_name(operation.name.empty() ? "Asset" : operation.name);
    const SdfPath path = kAssetsPath.AppendChild(TfToken(prim_name));
    // Recorded ahead of the scope and the prim edits, so the journal sees the path as it was
    // before them.
    frame.journal.record_prim(frame.edit_layer(), path);
    if (!define_assets_scope(frame.stage)) return frame.fail();

    // Removal deactivates the prim rather than deleting its spec: a prim that comes from a weaker
    // layer cannot be deleted from this one, but an inactive opinion hides it. Where no prim
    // exists, a Scope is defined just to carry that opinion.
    if (operation.kind == AssetOperation::Kind::Remove) {
        UsdPrim prim = frame.stage->GetPrimAtPath(path);
        if (!prim) prim = frame.stage->DefinePrim(path, TfToken("Scope"));
        if (!prim || !prim.SetActive(false)) return frame.fail();
        return frame.finish();
    }
    const std::string kind_word = operation.asset_kind.empty() ? "mesh" : operation.asset_kind;
    const AssetKind kind = asset_kind_from_string(kind_word);
    std::string source = operation.source_uri;
    // A store mesh is pointed at its local preview file when one can be written. For the prim
    // "Rock" and an edit layer in Layers under the project root, source becomes
    // "../Assets/Store/Rock.tovelstoremesh" and is then checked like any other file. Without a
    // preview the store URI stays and takes the store branch below.
    if (kind == AssetKind::mesh && is_store_uri(source)) {
        if (const std::optional<fs::path> preview = write_store_mesh_preview(scene, prim_name, source, frame.journal)) {
            source = relative_to_folder(*preview, base).value_or(preview->string());
        }
    }
    if (source.empty() && kind != AssetKind::material) return frame.fail();
    UsdPrim prim;
    if (kind == AssetKind::material) {
        // A material's source is kept as given (beside the edit layer), but a
        // file it names must still lie inside the project scope.
        if (!source.empty() && !is_store_uri(source) && !asset_path_in_project_scope(scene, base, source)) {
            return frame.fail();
        }
        prim = frame.stage->DefinePrim(path, TfToken("Material"));
    } else if (is_store_uri(source)) {
        prim = frame.stage->DefinePrim(path, TfToken("Scope"));
    } else {
        // A file source must exist and lie inside the project scope.
        const fs::path given(source);
        // A relative source is tried from the scene's folder first, then from the edit layer's.
        // With the scene in /p and the layer in /p/Layers, "Textures/a.png" means
        // /p/Textures/a.png if that exists, otherwise /p/Layers/Textures/a.png.
        fs::path file = (given.is_absolute() ? given : scene_folder / given).lexically_normal();
        std::error_code error;
        if (!fs::exists(file, error) && !given.is_absolute()) {
            const fs::path beside = (base / given).lexically_normal();
            if (fs::exists(beside, error)) file = beside;
        }
        if (!fs::exists(file, error) || !asset_path_in_project_scope(scene, scene_folder, file.string())) return frame.fail();
        // The layer resolves the path from its own folder, so the file found is renamed from
        // there: /p/Textures/a.png is stored as "../Textures/a.png" in a layer of /p/Layers.
        if (const std::optional<std::string> relative = relative_to_folder(file, base)) source = *relative;
        prim = frame.stage->DefinePrim(path, TfToken("Scope"));
    }
    if (!prim || !prim.SetActive(true)) return frame.fail();
    // The name is stored as the user gave it, since the prim name has been through
    // sanitize_prim_name and may differ.
    if (!write(prim, "tovel:name", Types::String, VtValue(operation.name.empty() ? prim_name : operation.name)) ||
        !write(prim, "tovel:assetType", Types::Token, VtValue(TfToken(kind_word))) ||
        (!source.empty() && !write(prim, "tovel:source", Types::Asset, VtValue(usd::SdfAssetPath(source)))) ||
        (!operation.store_uri.empty() && !write(prim, "tovel:storeUri", Types::String, VtValue(operation.store_uri)))) {
        return frame.fail();
    }
    // Material values come from the store item when the source names one of kind "material"; for
    // an empty source or a file they are the defaults of Material.
    if (kind == AssetKind::material) {
        Material material;
        if (const std::optional<StoreCatalogItem> item = store_catalog_item(source); item && item->kind == "material") {
            material = item->material;
        }
        if (!write_material(prim, material)) return frame.fail();
    }
    if (!frame.finish()) return false;
    // Cooking starts after the edit is finished, and its result is dropped, so a font that yields
    // no payload does not turn a completed edit into a failure.
    if (kind == AssetKind::font) {
        if (const std::optional<SourceAsset> asset = source_asset_from_prim(prim, scene)) {
            (void)cooked_font_payload_for_asset(*asset, scene_project_scope(scene));
        }
    }
    return true;
}

}  // namespace tovel
