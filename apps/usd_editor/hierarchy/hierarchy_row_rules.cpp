/*
 * Turns a prim node's path, badges, type name and override fields, and lists of selected paths or
 * presences, into the plain values a row draws. The functions keep no state and depend on their
 * arguments alone, so they can be called in any order. Badges are compared exactly, case included,
 * while the type name is lowercased before it is matched. An optional override or proxy field that
 * is absent counts as false.
 */
#include "apps/usd_editor/hierarchy/hierarchy_row_rules.hpp"

#include <algorithm>
#include <chrono>

#include "apps/usd_editor/model/stores/decimal_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

bool hasBadge(const UsdPrimNode& node, std::string_view badge) {
    return std::find(node.badges.begin(), node.badges.end(), badge) != node.badges.end();
}

std::string lowercase(std::string_view text) {
    std::string lowered(text);
    // Only ASCII A to Z change, whatever the locale: 'M' (77) becomes 'm' (109), and the bytes of
    // a multibyte UTF-8 character pass through untouched.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lowered;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// The first matching test wins, so the order is part of the rule. A Mesh with a "reference" badge
// shows as Reference, and "SphereLight" is caught by the light test before the sphere one. The
// shape tests compare the whole type name, while the shader, material, light and camera tests
// accept it anywhere in the name.
HierarchyKindVisual hierarchyKindVisual(const UsdPrimNode& node, int depth) {
    const std::string type = lowercase(node.typeName);
    if (node.path == "/World" || (depth == 0 && node.name == "World")) return {"globe", 123, 135, 152, "World"};
    if (hasBadge(node, "asset") || hasBadge(node, "payload")) return {"shippingbox", 143, 109, 242, "Asset payload"};
    if (hasBadge(node, "reference")) return {"cube.fill", 197, 140, 255, "Reference"};
    if (contains(type, "shader")) return {"paintpalette.fill", 242, 153, 74, "Shader"};
    if (contains(type, "material")) return {"paintbrush.fill", 242, 153, 74, "Material"};
    if (hasBadge(node, "light") || contains(type, "light")) return {"lightbulb", 242, 201, 76, "Light"};
    if (hasBadge(node, "camera") || contains(type, "camera")) return {"camera", 76, 201, 240, "Camera"};
    if (type == "sphere") return {"circle", 95, 207, 128, "Sphere"};
    if (type == "cylinder") return {"cylinder", 242, 153, 74, "Cylinder"};
    if (type == "cone") return {"cone", 235, 111, 146, "Cone"};
    // The title keeps the type name's own case, since only the lowercased copy is compared.
    if (type == "cube" || type == "mesh") return {"cube", 91, 157, 255, node.typeName};
    if (hasBadge(node, "entity")) return {"cube", 91, 157, 255, "Entity"};
    return {"cube", 138, 147, 163, node.typeName.empty() ? std::string("Prim") : node.typeName};
}

std::string overrideDotHelpText(bool isOverridden, bool inActiveLayer, const std::string& layerName) {
    if (!isOverridden) return {};
    const std::string name = layerName.empty() ? std::string("layer") : layerName;
    return (inActiveLayer ? "Override in active layer: " : "Override in ") + name;
}

OverrideDotInputs primOverrideDot(const UsdPrimNode& node, const std::string& activeLayerIdentifier) {
    OverrideDotInputs dot;
    dot.isOverridden = node.overridden.value_or(false);
    // A known layer identifier decides over the node's own flag, which counts only when the
    // identifier is absent or empty.
    if (node.overrideLayer && !node.overrideLayer->empty()) {
        dot.inActiveLayer = *node.overrideLayer == activeLayerIdentifier;
    } else {
        dot.inActiveLayer = node.overriddenInActiveLayer.value_or(false);
    }
    dot.layerName =
        node.overrideLayerName && !node.overrideLayerName->empty() ? *node.overrideLayerName : std::string("layer");
    return dot;
}

PrimRowMenuState primRowMenuState(const UsdPrimNode& node, bool multipleSelection, bool overrideInActiveLayer) {
    const bool preview = hasBadge(node, "preview");
    const bool proxy = node.instanceProxy.value_or(false);
    PrimRowMenuState menu;
    // An "instance" badge stops adding children but leaves the prim editable, and "/World" is the
    // reverse: it accepts children but can't be renamed, duplicated or deleted. A preview or an
    // instance proxy allows neither.
    menu.addChildEnabled = !preview && !hasBadge(node, "instance") && !proxy;
    menu.editable = node.path != "/World" && !preview && !proxy;
    menu.removeOverrideEnabled = overrideInActiveLayer;
    menu.duplicateLabel = multipleSelection ? "Duplicate Selected" : "Duplicate";
    menu.deleteLabel = multipleSelection ? "Delete Selected" : "Delete";
    return menu;
}

std::string remoteSelectionDotsLabel(const std::vector<RemoteSelectionPresence>& routed) {
    std::string label;
    for (const RemoteSelectionPresence& presence : routed) {
        if (!label.empty()) label += ", ";
        label += presence.name;
    }
    return label;
}

std::string localRemotePresenceKey(const std::vector<RemoteSelectionPresence>& presences) {
    // 2001-01-01 00:00:00 UTC in Unix seconds. The difference is taken in
    // whole nanoseconds first, so distinct times within a few decades give
    // distinct texts.
    constexpr std::chrono::seconds kReferenceEpoch{978'307'200};
    std::string key;
    for (const RemoteSelectionPresence& presence : presences) {
        if (!key.empty()) key += ',';
        // The epoch is subtracted while the count is still an integer; only the smaller difference
        // becomes a double. An update 1.5 s after the epoch gives 1'500'000'000 ns, then 1.5.
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
            presence.updatedAt.time_since_epoch() - kReferenceEpoch);
        key += presence.clientId + '@' + shortestDecimal(static_cast<double>(since.count()) / 1e9);
    }
    return key;
}

std::vector<std::string> hierarchySelectionList(const std::string& primaryPath, const std::vector<std::string>& paths) {
    std::vector<std::string> list;
    // Primary "C" with paths A, B gives C, A, B; primary "B" leaves A, B in their order. Repeats
    // within the paths are kept.
    if (!primaryPath.empty() && std::find(paths.begin(), paths.end(), primaryPath) == paths.end()) {
        list.push_back(primaryPath);
    }
    list.insert(list.end(), paths.begin(), paths.end());
    return list;
}

std::string disclosureLabel(bool expanded, const std::string& name) {
    return (expanded ? "Collapse " : "Expand ") + name;
}

}  // namespace tovel::editor
