// Editing the ground's material in its inspector, as a person does: the
// material found with the project pane's search and its tile clicked, then
// "Unlit" chosen in the Surface menu, and, with PBR chosen again (an unlit
// surface has no roughness), a roughness typed. The unlit ground is drawn
// without its light (its colour changes, the crate stays where it is), the
// layers hold both values where they win over the root layer's own, and the
// inspector still shows them once the stage read again after each edit has
// landed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr const char* kMaterial = "/World/Looks/Checker";

// --- What the layers hold -----------------------------------------------

// The lines each prim of a layer holds itself (its children's lines go to
// them), by the prim's path.
using PrimLines = std::map<std::string, std::vector<std::string>>;

PrimLines primLines(const std::string& layer) {
    static const std::regex header(R"(^\s*(?:def|over|class)\b[^"]*"([^"]+)\")");
    PrimLines lines;
    // One entry per open brace: the prim it opens, or "" for a value's block.
    std::vector<std::string> open;
    std::string pending;
    std::istringstream in(layer);
    for (std::string line; std::getline(in, line);) {
        const auto innermost = [&open] {
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                if (!it->empty()) return *it;
            }
            return std::string();
        };
        std::smatch named;
        if (std::regex_search(line, named, header)) pending = innermost() + "/" + named[1].str();
        for (const char c : line) {
            if (c == '{') {
                open.push_back(pending);
                pending.clear();
            } else if (c == '}' && !open.empty()) {
                open.pop_back();
            }
        }
        const std::string prim = innermost();
        if (!prim.empty()) lines[prim].push_back(line);
    }
    return lines;
}

// The value text of `attribute` as the prim at `path` states it in one layer.
std::optional<std::string> opinion(const PrimLines& layer, const std::string& path, const std::string& attribute) {
    const auto prim = layer.find(path);
    if (prim == layer.end()) return std::nullopt;
    const std::regex stated(R"((?:^|\s))" + std::regex_replace(attribute, std::regex(R"(\.)"), R"(\.)") +
                            R"(\s*=\s*(.*?)\s*$)");
    for (const std::string& line : prim->second) {
        std::smatch value;
        if (std::regex_search(line, value, stated)) return value[1].str();
    }
    return std::nullopt;
}

// The project's layers, strongest first: the root layer, Main.usda, then
// the sublayers it lists, in its order; read from the text of kAllLayers.
struct Layer {
    std::string name;
    std::string text;
};

std::vector<Layer> layersByStrength(const std::string& allLayers) {
    std::map<std::string, std::string> byName;
    static const std::regex fileLine(R"(^# (\S+\.usda)$)");
    std::string current;
    std::istringstream in(allLayers);
    for (std::string line; std::getline(in, line);) {
        std::smatch named;
        if (std::regex_match(line, named, fileLine)) {
            current = named[1].str();
            byName[current];
        } else if (!current.empty()) {
            byName[current] += line + "\n";
        }
    }
    std::vector<Layer> layers{{"Main.usda", byName["Main.usda"]}};
    std::smatch listed;
    const std::string& root = layers.front().text;
    if (std::regex_search(root, listed, std::regex(R"(subLayers\s*=\s*\[([^\]]*)\])"))) {
        const std::string list = listed[1].str();
        static const std::regex asset(R"(@([^@]+)@)");
        for (auto it = std::sregex_iterator(list.begin(), list.end(), asset); it != std::sregex_iterator(); ++it) {
            const std::string listedPath = (*it)[1].str();
            const std::string name = listedPath.substr(listedPath.find_last_of('/') + 1);
            layers.push_back({name, byName[name]});
        }
    }
    return layers;
}

// The opinion of `attribute` on `path` that wins, and the layer stating it.
struct Winning {
    std::string value;
    std::string layer;
};

std::optional<Winning> winning(const std::vector<Layer>& layers, const std::string& path,
                               const std::string& attribute) {
    for (const Layer& layer : layers) {
        if (auto value = opinion(primLines(layer.text), path, attribute)) return Winning{*value, layer.name};
    }
    return std::nullopt;
}

bool isNumber(const std::optional<Winning>& value, double expected) {
    if (!value) return false;
    char* end = nullptr;
    const double read = std::strtod(value->value.c_str(), &end);
    return end != value->value.c_str() && std::abs(read - expected) < 1e-6;
}

std::string described(const std::optional<Winning>& value) {
    return value ? value->value + " (in " + value->layer + ")" : std::string("nothing");
}

// The shader the material's surface comes from, as the layers compose it.
std::string surfaceShader(const std::vector<Layer>& layers) {
    const std::optional<Winning> connected = winning(layers, kMaterial, "outputs:surface.connect");
    static const std::regex shader(R"(<([^.>]+)[.>])");
    std::smatch target;
    if (connected && std::regex_search(connected->value, target, shader)) return target[1].str();
    return std::string(kMaterial) + "/Surface";
}

// --- What the inspector shows ----------------------------------------------

// Whether `node` is inside the material inspector.
bool inMaterialInspector(const ProbeTree& tree, const ProbeNode& node) {
    for (int at = node.parent; at >= 0; at = tree.nodes()[static_cast<std::size_t>(at)].parent) {
        if (tree.nodes()[static_cast<std::size_t>(at)].object == "MaterialAssetInspector") return true;
    }
    return false;
}

// The material inspector's control of class `className` on the row of its
// label `label`, where a person finds it: to the label's right.
const ProbeNode* besideLabel(const ProbeTree& tree, const QString& label, const QString& className) {
    const ProbeNode* title = tree.find([&](const ProbeNode& node) {
        return node.className == "QLabel" && node.name == label && inMaterialInspector(tree, node);
    });
    if (title == nullptr) return nullptr;
    const int row = title->rect.center().y();
    return tree.find([&](const ProbeNode& node) {
        return node.className == className && node.rect.top() <= row && node.rect.bottom() >= row &&
               node.rect.left() > title->rect.left() && inMaterialInspector(tree, node);
    });
}

std::function<bool(const ProbeTree&)> showing(const QString& label, const QString& className, const QString& value) {
    return [=](const ProbeTree& tree) {
        const ProbeNode* control = besideLabel(tree, label, className);
        return control != nullptr && control->value == value;
    };
}

QString shownBeside(const ProbeTree& tree, const QString& label, const QString& className) {
    const ProbeNode* control = besideLabel(tree, label, className);
    return control == nullptr ? QStringLiteral("(no such control)") : control->value;
}

// Where the control beside `label` is, once the inspector shows it.
QRect controlRect(JourneySession& session, const QString& label, const QString& className) {
    const ProbeTree tree = session.editor().waitForTree(
        [&](const ProbeTree& shown) { return besideLabel(shown, label, className) != nullptr; },
        "the material inspector never showed its " + label.toStdString());
    return besideLabel(tree, label, className)->rect;
}

// Chooses `item` of the Surface menu as a person does: a click opens it,
// another takes the item from the list it drops down.
void chooseSurface(JourneySession& session, const QString& item, const std::string& picture = {}) {
    session.x().click(controlRect(session, "Surface", "QComboBox").center());
    const auto inList = [&item](const ProbeTree& tree) -> const ProbeNode* {
        return tree.find([&](const ProbeNode& node) {
            return isRow(node, item) && node.parent >= 0 &&
                   tree.nodes()[static_cast<std::size_t>(node.parent)].className == "QComboBoxListView";
        });
    };
    const ProbeTree open = session.editor().waitForTree(
        [&inList](const ProbeTree& tree) { return inList(tree) != nullptr; },
        "the Surface menu never listed " + item.toStdString());
    if (!picture.empty()) session.pictures().save(picture, session.x().grab(session.x().screen()));
    session.x().click(inList(open)->rect.center());
    session.editor().waitForTree(showing("Surface", "QComboBox", item),
                                 "the Surface menu never showed " + item.toStdString());
}

// Waits until the editor has landed a stage refresh more than the `before`
// it had landed when the edit was made.
bool refreshLandedAfter(JourneySession& session, std::size_t before) {
    return session
        .waitForFileAt(session.editor().logFile(),
                       [before](const std::string& log) { return stageRefreshLandedAfter(log, before); })
        .first;
}

// --- What the viewport draws -------------------------------------------------

// The mean colour of the ground where nothing else stands: the bottom
// fifth of the viewport, which the camera sees only the ground in, left of
// where the selection's gizmo stands at the origin.
QColor groundColour(const QImage& viewport) {
    const QRect band(viewport.width() / 20, viewport.height() * 3 / 4, viewport.width() * 13 / 20,
                     viewport.height() / 5);
    double red = 0, green = 0, blue = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb pixel = viewport.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    }
    const double count = static_cast<double>(band.width()) * band.height();
    return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

std::string text(const QColor& colour) {
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

TEST(Journey, TheMaterialInspectorMakesTheGroundUnlitAndSetsItsRoughness) {
    // The editor logs each stage refresh it lands, and the document after it.
    ::setenv("TOVEL_PROJECT_SWITCH_TIMING", "1", 1);
    JourneySession session("material-edit");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);

    // The stage's materials are found by the project pane's search; the
    // material's tile (not the hierarchy's row of the same name) opens its
    // inspector.
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "projectSearchField"; },
                           "the project pane's search field")
                .center());
    x.key("a", Modifiers{true, false, false});
    x.type("Checker");
    const int paneTop = session.viewportRect().bottom();
    const auto isTile = [paneTop](const ProbeNode& node) {
        return isItem(node) && node.name == "Checker" && node.rect.top() > paneTop;
    };
    session.waitForNode(isTile, "the material's tile Checker");
    x.click(session.rectOf(isTile, "the material's tile Checker").center());
    session.waitForNode([](const ProbeNode& node) { return node.object == "MaterialAssetInspector"; },
                        "the material inspector");
    session.editor().waitForTree(showing("Surface", "QComboBox", "PBR"), "the Surface menu never showed PBR");
    const QImage lit = session.settledViewport();
    session.pictures().save("lit", lit);
    const std::optional<QRect> crate = orangeCrateArea(lit);
    ASSERT_TRUE(crate) << "no orange crate in the viewport";

    // 1. Unlit, chosen from the Surface menu.
    std::size_t refreshes = stageRefreshesIn(session.log());
    chooseSurface(session, "Unlit", "surface-menu");
    const auto [unlitSaved, unlitLayers] = session.waitForFile(kAllLayers, [](const std::string& all) {
        const std::optional<Winning> model = winning(layersByStrength(all), kMaterial, "tovel:shaderModel");
        return model && model->value == "\"unlit\"";
    });
    EXPECT_TRUE(unlitSaved) << "the shader model that wins for " << kMaterial << " is "
                            << described(winning(layersByStrength(unlitLayers), kMaterial, "tovel:shaderModel"))
                            << ", not \"unlit\":\n" << unlitLayers;
    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after the surface was chosen";
    const ProbeTree afterUnlit = session.probe();
    session.pictures().save("unlit-refreshed", x.grab(x.screen()));
    EXPECT_EQ(shownBeside(afterUnlit, "Surface", "QComboBox").toStdString(), "Unlit")
        << "the Surface menu went back once the stage was read again";

    // Unlit, the ground is drawn in its texture's own colours, brighter than
    // the light made them; nothing else moves.
    const auto changed = session.waitForViewportChange(lit, 1000);
    const QImage unlit = changed ? session.settledViewport() : session.grabViewport();
    session.pictures().save("unlit", unlit);
    EXPECT_TRUE(changed) << "the viewport never changed after the ground's material was made unlit";
    const QColor litGround = groundColour(lit);
    const QColor unlitGround = groundColour(unlit);
    EXPECT_GT(colourDistance(litGround, unlitGround), 12)
        << "the ground is drawn " << text(unlitGround) << " unlit, as it was lit " << text(litGround);
    const std::optional<QRect> crateNow = orangeCrateArea(unlit);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    EXPECT_TRUE(crateNow && near(crateNow->left(), crate->left()) && near(crateNow->right(), crate->right()) &&
                near(crateNow->top(), crate->top()) && near(crateNow->bottom(), crate->bottom()))
        << "the crate is not drawn where it was";

    // An unlit surface has no roughness to set: PBR again first, as a person
    // does, which lets the field take input. The stage read after it lands
    // first, so the one after the roughness is known for that one's.
    refreshes = stageRefreshesIn(session.log());
    chooseSurface(session, "PBR");
    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after PBR was chosen again";
    session.editor().waitForTree(
        [](const ProbeTree& tree) {
            const ProbeNode* field = besideLabel(tree, "Roughness", "QLineEdit");
            return field != nullptr && !field->disabled;
        },
        "the Roughness field never took input with the surface PBR again");

    // 2. A roughness typed into its field, committed with Return.
    refreshes = stageRefreshesIn(session.log());
    const QRect roughness = controlRect(session, "Roughness", "QLineEdit");
    x.click(roughness.center());
    session.waitForNode([&roughness](const ProbeNode& node) { return node.focus && node.rect == roughness; },
                        "the Roughness field focused");
    x.key("a", Modifiers{true, false, false});
    x.type("0.2");
    session.editor().waitForTree(showing("Roughness", "QLineEdit", "0.2"), "the Roughness field never held 0.2");
    session.pictures().save("roughness-typed", x.grab(x.screen()));
    x.key("Return");

    // The value counts where it wins: the root layer's own opinion on the
    // shader the material's surface comes from is stronger than a sublayer's.
    const auto [roughSaved, roughLayers] = session.waitForFile(kAllLayers, [](const std::string& all) {
        const std::vector<Layer> layers = layersByStrength(all);
        return isNumber(winning(layers, surfaceShader(layers), "inputs:roughness"), 0.2);
    });
    const std::vector<Layer> layers = layersByStrength(roughLayers);
    EXPECT_TRUE(roughSaved) << "the roughness that wins for the material's surface " << surfaceShader(layers)
                            << " is " << described(winning(layers, surfaceShader(layers), "inputs:roughness"))
                            << ", not 0.2:\n" << roughLayers;
    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after the roughness was set";
    const ProbeTree afterRoughness = session.probe();
    session.pictures().save("roughness-refreshed", x.grab(x.screen()));
    EXPECT_EQ(shownBeside(afterRoughness, "Roughness", "QLineEdit").toStdString(), "0.2")
        << "the Roughness field went back once the stage was read again";
}

}  // namespace
}  // namespace tovel::editor::journeys
