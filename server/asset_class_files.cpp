/*
 * Looks up asset classes by path in the catalog, decides whether one may inherit from another, and
 * produces the edited text of a class file. Callers name classes by path, but the inheritance
 * chain is followed by identifier, because that is how a record names its base. Nothing here
 * writes to disk: the edited text is returned and storing it is left to the caller.
 */
#include "server/asset_class_files.hpp"

#include "libs/base/file_bytes.hpp"

#include <map>
#include <set>
#include <stdexcept>

namespace tovel::server {

namespace fs = std::filesystem;

std::string layer_relative_asset_path(std::string_view layer, std::string_view target) {
    // Works on the path text alone, so neither file has to exist. From the layer
    // "classes/rock.usda", the target "models/rock.glb" becomes "../models/rock.glb".
    return fs::path(target).lexically_relative(fs::path(layer).parent_path()).generic_string();
}

const AssetDescriptorRecord* find_class_at(const AssetDescriptorCatalog& catalog, std::string_view relative) {
    for (const AssetDescriptorRecord& record : catalog.records) {
        if (record.relative_path == relative) return &record;
    }
    return nullptr;
}

std::optional<std::string> base_refusal(const AssetDescriptorCatalog& catalog, std::string_view child,
                                        std::string_view base) {
    if (child == base) return "An asset cannot inherit from itself";
    const std::string incompatible = "Choose a compatible base that does not create an inheritance cycle";
    const AssetDescriptorRecord* child_class = find_class_at(catalog, child);
    const AssetDescriptorRecord* base_class = find_class_at(catalog, base);
    if (child_class == nullptr || base_class == nullptr) return incompatible;
    if (child_class->asset_type != base_class->asset_type) return incompatible;
    if (child_class->base_identifier == base_class->identifier) return incompatible;
    // Where several classes share an identifier the last one listed counts.
    std::map<std::string_view, const AssetDescriptorRecord*> by_identifier;
    for (const AssetDescriptorRecord& record : catalog.records) by_identifier[record.identifier] = &record;
    std::set<std::string_view> visited;
    std::string_view current = base_class->identifier;
    // Climbs from the proposed base; meeting the child means the new link would close a loop. If C
    // inherits from B and B from A, offering C as the base of A visits C, B and then A, and is
    // refused. The visited set ends the climb when the catalog already holds a loop that does not
    // include the child.
    while (!current.empty() && visited.insert(current).second) {
        if (current == child_class->identifier) return incompatible;
        const auto found = by_identifier.find(current);
        if (found == by_identifier.end() || !found->second->base_identifier) break;
        current = *found->second->base_identifier;
    }
    return std::nullopt;
}

std::string edited_class_text(const ConfinedProjectPath& layer, const AssetClassEdit& edit) {
    const auto bytes = read_file_bytes(layer.absolute);
    if (!bytes) throw std::runtime_error("cannot read " + layer.relative);
    const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return edit_asset_class_layer(text, edit);
}

}  // namespace tovel::server
