/*
 * Scans a project's asset folders for asset-class layers and turns each one into a record with its
 * type, source, base, settings and diagnostics. The work runs in passes over one vector of parsed
 * classes: parse the layers, index them by identifier, resolve bases, mark cycles, compose each
 * class on a USD stage, then compare children with their bases. Each pass relies on what the
 * earlier ones stored, so their order matters. Problems inside a class become diagnostics on its
 * record and do not stop the scan. A separate function derives a cook key from a finished record.
 */
#include "pipeline/catalog/asset_descriptor_catalog.hpp"

#include "pipeline/catalog/project_asset_catalog.hpp"
#include "pipeline/prim/ascii_case.hpp"

#include "libs/usd/ar/resolver.hpp"
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/tf/stringify.hpp"
#include "libs/usd/usd/stage.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tovel {

namespace fs = std::filesystem;
using usd::SdfLayer;
using usd::SdfLayerRefPtr;
using usd::SdfPath;
using Code = AssetDescriptorDiagnosticCode;

namespace {

// What the catalog expects of one tovel:assetType. needs_source means that a concrete class
// without an effective tovel:source gets a diagnostic.
struct AssetTypeRow {
    std::string_view type;
    AssetKind kind;
    std::string_view root_type;
    bool needs_source;
    bool checks_overrides;
};

// Two types can share a kind: a prefab is handled as a mesh but may lack a source, since its
// content can sit in the layer itself.
constexpr std::array<AssetTypeRow, 8> kAssetTypes{{
    {"texture", AssetKind::texture, "Scope", true, false},
    {"mesh", AssetKind::mesh, "Xform", true, true},
    {"prefab", AssetKind::mesh, "Xform", false, true},
    {"sound", AssetKind::sound, "Scope", true, false},
    {"animation", AssetKind::animation, "Scope", true, false},
    {"script", AssetKind::script, "Scope", true, false},
    {"material", AssetKind::material, "Material", false, false},
    {"font", AssetKind::font, "Scope", true, false},
}};

// Attributes that count as settings only on a material. The list decides both what compose_record
// collects and what enters the cook key, so adding a name here changes the keys of materials that
// have a value for it.
constexpr std::array<std::string_view, 9> kMaterialSettings{
    "tovel:shaderModel",       "tovel:baseColor",         "tovel:roughness",
    "tovel:metallic",          "tovel:baseColorTexture",  "tovel:normalTexture",
    "tovel:roughnessTexture",  "tovel:metallicTexture",   "tovel:emissiveTexture",
};

const AssetTypeRow* asset_type_row(std::string_view type) {
    for (const AssetTypeRow& row : kAssetTypes) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

bool is_material_setting(std::string_view name) {
    return std::find(kMaterialSettings.begin(), kMaterialSettings.end(), name) != kMaterialSettings.end();
}

// Gives one spelling per file: symbolic links and dot segments are resolved as far as the path
// exists. If the file system reports an error, the absolute path, or failing that the path as
// given, is only normalized as text.
std::string physical_path(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    if (!error) return canonical.string();
    fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal().string();
}

// Produces the key by which classes are matched. Candidates and resolved bases both go through
// here, and the lookups in by_identifier depend on both sides getting the same spelling. The path
// is made absolute first because no anchor is passed.
std::string resolver_identifier_for_existing(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    return usd::ArGetResolver().CreateIdentifier(absolute.lexically_normal().string(), "");
}

// A key that is missing and a key that holds another type look the same to the caller: both give
// nullopt.
std::optional<std::string> dictionary_string(const usd::VtDictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.IsHolding<std::string>()) return std::nullopt;
    return found->second.UncheckedGet<std::string>();
}

// Keeps the first message for each code and drops later ones, so a class with three unresolved
// references still has one MissingBase entry. The passes can therefore report freely without
// checking for repeats.
void add_diagnostic(AssetDescriptorRecord& record, Code code, std::string message) {
    if (record.has_diagnostic(code)) return;
    record.diagnostics.push_back({code, std::move(message)});
}

// The path inside the project, or empty when it lies outside.
std::string project_relative(const std::string& canonical_root, const std::string& path) {
    // canonical_root has to come from physical_path too, or links in the root would make inside
    // files look foreign. With root /p, /p/Assets/a.usda gives Assets/a.usda, while /q/a.usda
    // gives ../q/a.usda and so an empty result.
    const std::string relative = fs::path(physical_path(path)).lexically_relative(canonical_root).generic_string();
    if (relative.size() >= 2 && relative.compare(0, 2, "..") == 0) return {};
    return relative;
}

std::string layer_schema(const SdfLayerRefPtr& layer) {
    return dictionary_string(layer->GetCustomLayerData(), "tovel:schema").value_or("");
}

// Working state of one class during the scan. Only the record leaves this file; the layer, its
// references and the cycle flag serve the passes in between.
struct ParsedDescriptor {
    AssetDescriptorRecord record;
    SdfLayerRefPtr layer;  // held: the registry alone does not keep a layer open
    std::vector<usd::SdfReference> references;
    std::string layer_identifier;
    bool on_cycle = false;
};

// Collects the USD files under Assets and Scripts, with extensions compared in lower case so that
// .USDA counts as well. Sorting fixes the order of the later passes, whatever order the file
// system lists files in.
std::vector<fs::path> discover_candidates(const fs::path& root) {
    const auto usd_layer = [](const fs::path& file) {
        const std::string extension = ascii_lowercase(file.extension().string());
        return extension == ".usd" || extension == ".usda" || extension == ".usdc";
    };
    std::vector<fs::path> candidates;
    for (const char* folder : {"Assets", "Scripts"}) {
        for (fs::path& file : project_folder_files(root, root / folder, usd_layer)) candidates.push_back(std::move(file));
    }
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

// Returns nothing for a file that does not open or is not marked as an asset class, so ordinary
// USD files stay out of the catalog without a diagnostic. Once the schema marker is seen, the
// class gets a record however broken the rest is.
std::optional<ParsedDescriptor> parse_candidate(const fs::path& root, const fs::path& candidate) {
    ParsedDescriptor parsed;
    AssetDescriptorRecord& record = parsed.record;
    record.relative_path = candidate.lexically_relative(root).generic_string();
    record.physical_path = physical_path(candidate);
    record.identifier = resolver_identifier_for_existing(record.physical_path);
    parsed.layer = SdfLayer::FindOrOpen(record.physical_path);
    if (!parsed.layer) return std::nullopt;
    parsed.layer_identifier = parsed.layer->GetIdentifier();
    const usd::VtDictionary data = parsed.layer->GetCustomLayerData();
    if (dictionary_string(data, "tovel:schema") != std::optional<std::string>("assetClass")) return std::nullopt;
    const auto version = data.find("tovel:schemaVersion");
    bool version_ok = false;
    if (version != data.end()) {
        // Both integer widths are accepted for the version. A missing entry or one of another type
        // leaves version_ok false.
        if (version->second.IsHolding<int>()) version_ok = version->second.UncheckedGet<int>() == 1;
        if (version->second.IsHolding<std::int64_t>()) version_ok = version->second.UncheckedGet<std::int64_t>() == 1;
    }
    // An unsupported version is noted but parsing goes on, so the record still gets its base and
    // composed values.
    if (!version_ok) add_diagnostic(record, Code::UnsupportedSchemaVersion, "Only asset-class schema version 1 is supported.");
    if (!parsed.layer->HasDefaultPrim() || parsed.layer->GetDefaultPrim().GetString().empty()) {
        add_diagnostic(record, Code::MissingDefaultPrim, "The asset-class layer must declare defaultPrim.");
        // Without a default prim there is no spec to take references from. compose_record checks
        // for this diagnostic and leaves such a class alone.
        return parsed;
    }
    record.default_prim_path = "/" + parsed.layer->GetDefaultPrim().GetString();
    const SdfPath spec_path(record.default_prim_path);
    // A default prim name that does not form a valid path gives an empty SdfPath, and the class
    // then simply has no references.
    if (!spec_path.IsEmpty()) {
        if (const usd::SdfPrimSpec spec = parsed.layer->GetPrimAtPath(spec_path)) {
            // The applied items are the list that results from the list op, so prepended, appended
            // and explicit references are treated alike.
            parsed.references = spec.GetReferenceList().GetAppliedItems();
        }
    }
    return parsed;
}

// Finds the direct base of each class from its authored references. by_identifier must already
// hold all classes, because a base may come later in the scan order than its child.
void resolve_bases(std::vector<ParsedDescriptor>& classes, const std::unordered_map<std::string, std::size_t>& by_identifier,
                   const std::string& canonical_root) {
    usd::ArResolver& resolver = usd::ArGetResolver();
    for (ParsedDescriptor& parsed : classes) {
        AssetDescriptorRecord& record = parsed.record;
        std::vector<std::pair<std::string, std::string>> bases;  // identifier, authored path
        for (const usd::SdfReference& reference : parsed.references) {
            // A reference without an asset path points into the same layer and is not a base.
            if (reference.GetAssetPath().empty()) continue;
            // Relative reference paths are resolved against the file of the referencing layer, not
            // the working directory.
            const std::string anchor =
                parsed.layer->GetRealPath().empty() ? parsed.layer->GetIdentifier() : parsed.layer->GetRealPath();
            const std::string identifier = resolver.CreateIdentifier(reference.GetAssetPath(), anchor);
            const std::string resolved = resolver.Resolve(identifier);
            const SdfLayerRefPtr opened = SdfLayer::FindOrOpen(resolved.empty() ? identifier : resolved);
            if (!opened) {
                add_diagnostic(record, Code::MissingBase,
                               "The referenced base asset cannot be resolved: " + reference.GetAssetPath());
                continue;
            }
            // The key is built from the opened layer's real path, so different relative spellings
            // of one base lead to the same identifier.
            const std::string base_identifier = resolver_identifier_for_existing(
                opened->GetRealPath().empty() ? opened->GetIdentifier() : opened->GetRealPath());
            // Only an asset class has to be in the catalog. A plain USD layer is accepted as a
            // base although by_identifier has no entry for it, which is why later passes must cope
            // with a base they cannot look up.
            if (layer_schema(opened) == "assetClass" && !by_identifier.contains(base_identifier)) {
                add_diagnostic(record, Code::MissingBase,
                               "The base class is outside the project catalog: " + reference.GetAssetPath());
                continue;
            }
            bases.emplace_back(base_identifier, reference.GetAssetPath());
        }
        // With two or more bases the base fields stay unset. The class then has no lineage and
        // ends any chain that reaches it, which keeps the single-chain rule for mark_cycles.
        if (bases.size() >= 2) {
            add_diagnostic(record, Code::MultipleBases, "Schema version 1 supports at most one direct asset-class base.");
        } else if (bases.size() == 1) {
            record.base_identifier = bases.front().first;
            record.base_asset_path = bases.front().second;
            const std::string resolved = resolver.Resolve(bases.front().first);
            if (!resolved.empty()) record.base_project_path = project_relative(canonical_root, resolved);
        }
    }
}

// Each class has at most one base, so following base links from a class is
// a single chain: walked with an explicit path instead of recursion.
void mark_cycles(std::vector<ParsedDescriptor>& classes, const std::unordered_map<std::string, std::size_t>& by_identifier) {
    // New classes have not been visited, OnPath ones belong to the current walk, and Finished ones
    // were settled by an earlier walk. Each class is entered once, so the walks together take as
    // many steps as there are classes.
    enum class State { New, OnPath, Finished };
    std::vector<State> state(classes.size(), State::New);
    for (std::size_t start = 0; start < classes.size(); ++start) {
        if (state[start] != State::New) continue;
        std::vector<std::size_t> path;
        std::optional<std::size_t> current = start;
        while (current && state[*current] == State::New) {
            state[*current] = State::OnPath;
            path.push_back(*current);
            const std::optional<std::string>& base = classes[*current].record.base_identifier;
            const auto next = base ? by_identifier.find(*base) : by_identifier.end();
            current = next == by_identifier.end() ? std::nullopt : std::optional<std::size_t>(next->second);
        }
        // The walk stops at the end of a chain, at a Finished class or at one on its own path, and
        // only the last case is a cycle. With A→B→C→B the path is A, B, C and current is B, so B
        // and C are flagged while A, which merely leads into the cycle, is not.
        if (current && state[*current] == State::OnPath) {
            const auto first = std::find(path.begin(), path.end(), *current);
            for (auto it = first; it != path.end(); ++it) {
                classes[*it].on_cycle = true;
                add_diagnostic(classes[*it].record, Code::InheritanceCycle, "The asset-class base graph contains a cycle.");
            }
        }
        // This runs for every walk, with or without a cycle. A class left OnPath would make a
        // later walk that reaches it look like a cycle.
        for (const std::size_t index : path) state[index] = State::Finished;
    }
}

// Colours become three numbers joined by commas, for example 1,0.5,0, and booleans become true or
// false. These are the forms edit_asset_class_layer reads, so a listed value of these types can be
// sent back as an edit. The text also enters the cook key, so changing a format changes keys.
std::string setting_value_text(const usd::VtValue& value) {
    if (value.IsHolding<usd::TfToken>()) return value.UncheckedGet<usd::TfToken>().GetString();
    if (value.IsHolding<std::string>()) return value.UncheckedGet<std::string>();
    if (value.IsHolding<bool>()) return value.UncheckedGet<bool>() ? "true" : "false";
    if (value.IsHolding<usd::SdfAssetPath>()) return value.UncheckedGet<usd::SdfAssetPath>().GetAssetPath();
    if (value.IsHolding<usd::GfVec3f>()) {
        const usd::GfVec3f& v = value.UncheckedGet<usd::GfVec3f>();
        return usd::TfStringify(v[0]) + "," + usd::TfStringify(v[1]) + "," + usd::TfStringify(v[2]);
    }
    return usd::TfStringify(value);
}

// Fills the record from the composed stage, so values inherited from bases count as well as those
// the class authors. class_of_layer maps a layer identifier to the class it belongs to and is used
// to name the origin of inherited settings.
void compose_record(ParsedDescriptor& parsed, const std::unordered_map<std::string, std::string>& class_of_layer) {
    AssetDescriptorRecord& record = parsed.record;
    // Classes on a cycle or without a default prim keep the diagnostics they have and get no
    // composed values, so their asset type stays empty.
    if (!parsed.layer || parsed.on_cycle || record.has_diagnostic(Code::MissingDefaultPrim)) return;
    // Payloads are not loaded, so opinions that exist only inside a payload do not reach the
    // record.
    const usd::UsdStageRefPtr stage = usd::UsdStage::Open(parsed.layer_identifier, usd::UsdStage::LoadNone);
    if (!stage) {
        add_diagnostic(record, Code::InvalidLayer, "OpenUSD could not compose the asset-class stage.");
        return;
    }
    const usd::UsdPrim prim = stage->GetDefaultPrim();
    if (!prim) {
        add_diagnostic(record, Code::MissingDefaultPrim, "The declared default prim is unavailable after composition.");
        return;
    }
    record.default_prim_path = prim.GetPath().GetString();
    record.root_type_name = prim.GetTypeName().GetString();
    usd::TfToken type;
    if (const usd::UsdAttribute attribute = prim.GetAttribute(usd::TfToken("tovel:assetType"))) {
        if (attribute.Get(&type)) record.asset_type = type.GetString();
    }
    const AssetTypeRow* row = asset_type_row(record.asset_type);
    record.kind = row ? row->kind : AssetKind::unknown;
    bool abstract = false;
    if (const usd::UsdAttribute attribute = prim.GetAttribute(usd::TfToken("tovel:abstract"))) {
        if (attribute.Get(&abstract)) record.abstract = abstract;
    }

    usd::VtDictionary asset_info;
    prim.GetMetadata(usd::TfToken("assetInfo"), &asset_info);
    const std::optional<std::string> info_name = dictionary_string(asset_info, "name");
    // The prim name stands in for a missing or empty assetInfo name so that the record has
    // something to show, but the MissingAssetInfo diagnostic is still added below.
    record.asset_name = info_name && !info_name->empty() ? *info_name : prim.GetName().GetString();
    const auto info_identifier = asset_info.find("identifier");
    const bool has_identifier = info_identifier != asset_info.end() &&
                                info_identifier->second.IsHolding<usd::SdfAssetPath>() &&
                                !info_identifier->second.UncheckedGet<usd::SdfAssetPath>().GetAssetPath().empty();
    if (!info_name || info_name->empty() || !has_identifier) {
        add_diagnostic(record, Code::MissingAssetInfo,
                       "The default prim must author assetInfo name and identifier metadata.");
    }
    if (record.asset_type.empty() || !row) {
        // The root type is compared only when the asset type is known, since an unknown type sets
        // no expectation.
        add_diagnostic(record, Code::MissingAssetType, "No supported composed tovel:assetType token exists.");
    } else if (record.root_type_name != row->root_type) {
        add_diagnostic(record, Code::InvalidRootType,
                       "The default prim type is incompatible with tovel:assetType=" + record.asset_type + ".");
    }

    // The property stack is ordered from strongest to weakest, so its first spec is the one whose
    // layer supplies the value. This tells a local value from an inherited one.
    const auto strongest_spec = [&](const usd::UsdAttribute& attribute) -> std::optional<usd::SdfPropertySpec> {
        const std::vector<usd::SdfPropertySpec> stack = attribute.GetPropertyStack(usd::UsdTimeCode::Default());
        if (stack.empty() || stack.front().IsDormant()) return std::nullopt;
        return stack.front();
    };
    if (const usd::UsdAttribute source = prim.GetAttribute(usd::TfToken("tovel:source"))) {
        usd::SdfAssetPath asset;
        if (source.Get(&asset)) {
            record.source_asset_path = asset.GetAssetPath();
            record.source_resolved_path = asset.GetResolvedPath();
            const auto spec = strongest_spec(source);
            record.source_authored_locally = spec && spec->GetLayer() == stage->GetRootLayer();
        }
    }
    // The source is the composed one, so a child that inherits tovel:source from its base passes.
    // Abstract classes are exempt because their children may supply it.
    if (!record.abstract && row && row->needs_source && record.source_asset_path.empty()) {
        add_diagnostic(record, Code::ConcreteSourceMissing,
                       "A concrete " + record.asset_type + " asset class requires an effective tovel:source.");
    }

    for (const usd::UsdAttribute& attribute : prim.GetAttributes()) {
        const std::string name = attribute.GetName().GetString();
        // Import settings are taken for any asset type by their prefix, whereas the material names
        // count only when the composed type is material.
        const bool qualifies =
            name.starts_with("tovel:import:") || (record.asset_type == "material" && is_material_setting(name));
        if (!qualifies || record.settings.contains(name)) continue;
        usd::VtValue value;
        // An attribute that is declared but has no value at the default time gives no setting.
        if (!attribute.Get(&value, usd::UsdTimeCode::Default()) || value.IsEmpty()) continue;
        AssetDescriptorSetting setting;
        setting.name = name;
        setting.type = attribute.GetTypeName().GetAsToken().GetString();
        setting.value = setting_value_text(value);
        if (const auto spec = strongest_spec(attribute); spec && spec->GetLayer()) {
            setting.strongest_layer_identifier = spec->GetLayer()->GetIdentifier();
            setting.authored_locally = spec->GetLayer() == stage->GetRootLayer();
            if (!setting.authored_locally) {
                // Only layers of catalogued classes are found here. If the strongest opinion comes
                // from another layer, such as a plain USD base, the setting is marked as not local
                // but names no class it was inherited from.
                const auto owner = class_of_layer.find(setting.strongest_layer_identifier);
                if (owner != class_of_layer.end()) setting.inherited_from_identifier = owner->second;
            }
        }
        record.settings.emplace(name, std::move(setting));
    }
}

// Overs in the class layer below its default prim that name no prim of the
// base's default prim; overs below a prim the class defines itself are its
// own business. Explicit stack, in the layer's child order.
void diagnose_orphaned_overrides(ParsedDescriptor& child, const ParsedDescriptor& base) {
    const usd::SdfPrimSpec spec = child.layer->GetPrimAtPath(SdfPath("/" + child.layer->GetDefaultPrim().GetString()));
    if (!spec) return;
    // Payloads are loaded this time, because a child may override a prim that the base brings in
    // through one; without them it would be reported as an orphan.
    const usd::UsdStageRefPtr base_stage = usd::UsdStage::Open(base.layer_identifier, usd::UsdStage::LoadAll);
    if (!base_stage) return;
    const usd::UsdPrim base_prim = base_stage->GetDefaultPrim();
    if (!base_prim) return;
    // One prim of the child layer still to be searched, paired with the path its counterpart would
    // have in the base. The two paths are tracked separately because the default prims may have
    // different names.
    struct Task {
        usd::SdfPrimSpec spec;
        SdfPath base_path;
        bool inside_new_prim;
    };
    std::vector<Task> tasks{{spec, base_prim.GetPath(), false}};
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        const std::vector<usd::SdfPrimSpec> children = task.spec.GetNameChildren();
        // The stack hands back the last item pushed first, so pushing in reverse makes the prims
        // come off in child order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const SdfPath base_path = task.base_path.AppendChild(it->GetNameToken());
            const usd::SdfSpecifier specifier = it->GetSpecifier();
            if (specifier == usd::SdfSpecifier::Over && !task.inside_new_prim &&
                !base_stage->GetPrimAtPath(base_path)) {
                add_diagnostic(child.record, Code::OrphanedOverride,
                               "The local override " + it->GetPath().GetString() +
                                   " has no matching prim in the base asset.");
            }
            // Once a def or class specifier is met, the flag stays true for everything below it.
            // Overs in that subtree refer to the child's own content and need no match in the
            // base.
            tasks.push_back({*it, base_path, specifier == usd::SdfSpecifier::Over ? task.inside_new_prim : true});
        }
    }
}

}  // namespace

std::string_view asset_descriptor_diagnostic_code_name(AssetDescriptorDiagnosticCode code) {
    static constexpr std::array<std::string_view, 14> kNames{
        "assetClass.invalidLayer",       "assetClass.missingSchema",     "assetClass.unsupportedSchemaVersion",
        "assetClass.missingDefaultPrim", "assetClass.missingAssetInfo",  "assetClass.missingAssetType",
        "assetClass.invalidRootType",    "assetClass.multipleBases",     "assetClass.missingBase",
        "assetClass.baseTypeMismatch",   "assetClass.inheritanceCycle",  "assetClass.concreteSourceMissing",
        "assetClass.abstractUsage",      "assetClass.orphanedOverride",
    };
    // The numeric value of the code is the index, so the names must stay in the order of the enum.
    // A value outside 1 to 13 falls back to the first name.
    const auto index = static_cast<std::int32_t>(code);
    return index >= 1 && index <= 13 ? kNames[static_cast<std::size_t>(index)] : kNames[0];
}

// Any diagnostic at all keeps a class from runtime use, whatever its code. Abstract classes are
// refused even when they have none, as they exist to be derived from.
bool AssetDescriptorRecord::valid_for_runtime() const {
    return !abstract && diagnostics.empty() && kind != AssetKind::unknown;
}

bool AssetDescriptorRecord::has_diagnostic(AssetDescriptorDiagnosticCode code) const {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [code](const AssetDescriptorDiagnostic& d) { return d.code == code; });
}

// The pointer refers into records and stays valid only as long as that vector is not changed. An
// unknown identifier gives nullptr.
const AssetDescriptorRecord* AssetDescriptorCatalog::find(std::string_view identifier) const {
    for (const AssetDescriptorRecord& record : records) {
        if (record.identifier == identifier) return &record;
    }
    return nullptr;
}

AssetDescriptorCatalog list_asset_descriptor_catalog(const fs::path& project_root) {
    std::error_code error;
    fs::path absolute = fs::absolute(project_root, error);
    if (error) absolute = project_root;
    const fs::path root = absolute.lexically_normal();
    const std::string canonical_root = physical_path(root);

    std::vector<ParsedDescriptor> classes;
    for (const fs::path& candidate : discover_candidates(root)) {
        if (std::optional<ParsedDescriptor> parsed = parse_candidate(root, candidate)) classes.push_back(std::move(*parsed));
    }
    std::unordered_map<std::string, std::size_t> by_identifier;
    std::unordered_map<std::string, std::string> class_of_layer;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        // try_emplace keeps the first entry if two candidates share an identifier, and the indices
        // stay right because classes neither grows nor is reordered from here on.
        by_identifier.try_emplace(classes[i].record.identifier, i);
        if (!classes[i].layer_identifier.empty()) {
            class_of_layer.try_emplace(classes[i].layer_identifier, classes[i].record.identifier);
        }
    }
    resolve_bases(classes, by_identifier, canonical_root);
    mark_cycles(classes, by_identifier);
    for (ParsedDescriptor& parsed : classes) {
        compose_record(parsed, class_of_layer);
        if (!parsed.record.source_resolved_path.empty()) {
            parsed.record.source_project_path = project_relative(canonical_root, parsed.record.source_resolved_path);
        }
    }
    // A separate loop, because comparing a child with its base needs both to be composed already,
    // and the base may come later in the vector.
    for (ParsedDescriptor& parsed : classes) {
        AssetDescriptorRecord& record = parsed.record;
        if (!record.base_identifier) continue;
        const auto base_entry = by_identifier.find(*record.base_identifier);
        if (!parsed.on_cycle) {
            std::vector<std::string> chain;
            std::optional<std::string> next = record.base_identifier;
            // The chain is also searched for repeats, because a class that leads into a cycle is
            // not on it. For A→B→C→B, A collects B and C and stops when B comes up again.
            while (next && std::find(chain.begin(), chain.end(), *next) == chain.end()) {
                chain.push_back(*next);
                const auto found = by_identifier.find(*next);
                if (found == by_identifier.end()) break;
                next = classes[found->second].record.base_identifier;
            }
            // The chain was collected from the nearest base outwards, so it is reversed here: the
            // most distant ancestor comes first and the direct base last.
            record.lineage.assign(chain.rbegin(), chain.rend());
        }
        if (base_entry == by_identifier.end()) continue;
        ParsedDescriptor& base = classes[base_entry->second];
        // An empty type on either side is skipped, since that class already carries a diagnostic
        // of its own that explains it.
        if (!record.asset_type.empty() && !base.record.asset_type.empty() &&
            record.asset_type != base.record.asset_type) {
            add_diagnostic(record, Code::BaseTypeMismatch,
                           "The child type " + record.asset_type + " does not match base type " +
                               base.record.asset_type + ".");
        }
        if (base.layer && (record.asset_type == "mesh" || record.asset_type == "prefab") && parsed.layer &&
            parsed.layer->HasDefaultPrim()) {
            diagnose_orphaned_overrides(parsed, base);
        }
    }

    AssetDescriptorCatalog catalog;
    for (ParsedDescriptor& parsed : classes) {
        // Sorted by code name, so the order does not depend on which pass found a problem. Each
        // code occurs at most once per record, which leaves no ties.
        std::sort(parsed.record.diagnostics.begin(), parsed.record.diagnostics.end(),
                  [](const AssetDescriptorDiagnostic& a, const AssetDescriptorDiagnostic& b) {
                      return asset_descriptor_diagnostic_code_name(a.code) < asset_descriptor_diagnostic_code_name(b.code);
                  });
        // The records are moved out, so nothing may read them through classes after this loop.
        catalog.records.push_back(std::move(parsed.record));
    }
    std::sort(catalog.records.begin(), catalog.records.end(),
              [](const AssetDescriptorRecord& a, const AssetDescriptorRecord& b) { return a.relative_path < b.relative_path; });
    return catalog;
}

// Builds a text that changes when the type, the authored source path or a selected setting
// changes. A mesh from a.fbx with double siding gives
// asset-class-cook-v1|type:mesh|source:a.fbx|tovel:import:doubleSided:bool=true. Only the path
// enters the key, not the content of the source file.
std::string asset_descriptor_cook_recipe_key(const AssetDescriptorRecord& record) {
    std::string key = "asset-class-cook-v1|type:" + record.asset_type + "|source:" + record.source_asset_path;
    for (const auto& [name, setting] : record.settings) {
        // Settings outside this selection are listed in the record but leave the key as it is. An
        // import setting that should lead to a different key has to be added here.
        const bool takes_part = name.starts_with("tovel:import:fake") || name == "tovel:import:doubleSided" ||
                                (record.asset_type == "material" && is_material_setting(name));
        if (takes_part) key += "|" + name + ":" + setting.type + "=" + setting.value;
    }
    return key;
}

}  // namespace tovel
