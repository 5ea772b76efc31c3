/*
 * Reads layer text with regular expressions and brace counting rather than a USD library, so it
 * relies on the layout the layers are written in. For composed values, layersByStrength splits the
 * joined text of a project into layers, primLines sorts the lines of one layer by prim, opinion
 * finds an attribute among them, and winning takes the first layer that states it. The simpler
 * searches, such as definedAt and placedTranslation, look through the text as a whole and know
 * nothing of strength. No state is kept between calls.
 */
#include "apps/usd_editor/journeys/layer_texts.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace tovel::editor::journeys {

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void rewriteWhole(const std::filesystem::path& file, const std::function<void(std::string&)>& edit) {
    std::string text = readWhole(file);
    edit(text);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The text must hold a closing brace: without one rfind gives npos and insert throws
// std::out_of_range.
void addToLastRootPrim(std::string& text, const std::string& prims) { text.insert(text.rfind('}'), prims); }

bool holds(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::size_t definedAt(const std::string& layers, const std::string& name) {
    std::smatch found;
    // `name` goes into the pattern unescaped, so it has to be a plain prim name. The type may be
    // absent, as in def "World".
    if (!std::regex_search(layers, found, std::regex("def [A-Za-z]* *\"" + name + "\""))) return std::string::npos;
    return static_cast<std::size_t>(found.position(0));
}

bool defines(const std::string& layers, const std::string& name) { return definedAt(layers, name) != std::string::npos; }

std::vector<std::string> assetPathsIn(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        const std::size_t end = text.find('@', at + 1);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at + 1, end - at - 1));
        // Steps past the closing sign, so that it is not taken for the opening one of the next
        // path.
        at = end;
    }
    return out;
}

std::optional<std::array<double, 3>> placedTranslation(const std::string& layers, const std::string& name) {
    const std::size_t at = layers.find(name);
    if (at == std::string::npos) return std::nullopt;
    const std::string after = layers.substr(at);
    std::smatch found;
    if (!std::regex_search(after, found, std::regex(R"(xformOp:translate = \(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\))"))) {
        return std::nullopt;
    }
    return std::array<double, 3>{std::stod(found[1]), std::stod(found[2]), std::stod(found[3])};
}

bool placedAxisIs(const std::string& layers, const std::string& name, std::size_t axis, double value) {
    const std::optional<std::array<double, 3>> placed = placedTranslation(layers, name);
    // The comparison is exact, so `value` must be the very double that the written text parses to.
    return placed && axis < placed->size() && (*placed)[axis] == value;
}

PrimLines primLines(const std::string& layer) {
    static const std::regex header(R"(^\s*(?:def|over|class)\b[^"]*"([^"]+)\")");
    PrimLines lines;
    // One entry per open brace: the prim it opens, or "" for a value's block.
    std::vector<std::string> open;
    // The path of a prim whose header has been read but whose brace has not: the brace usually
    // stands on a later line.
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
        // The parent is the innermost prim still open, so "Box" inside /World becomes /World/Box.
        if (std::regex_search(line, named, header)) pending = innermost() + "/" + named[1].str();
        for (const char c : line) {
            if (c == '{') {
                open.push_back(pending);
                // Cleared so that the next brace inside the prim, a value's block, pushes "" and
                // its lines still go to the prim.
                pending.clear();
            } else if (c == '}' && !open.empty()) {
                open.pop_back();
            }
        }
        // Asked after the line's braces are counted: a lone opening brace belongs to the prim it
        // opens, a lone closing one to the parent, as does a header without a brace.
        const std::string prim = innermost();
        if (!prim.empty()) lines[prim].push_back(line);
    }
    return lines;
}

std::optional<std::string> opinion(const PrimLines& layer, const std::string& path, const std::string& attribute) {
    const auto prim = layer.find(path);
    if (prim == layer.end()) return std::nullopt;
    // The dots of the name are escaped to match only themselves, and it must follow a space or
    // start the line, so "size" finds 0.12 in "double size = 0.12" but nothing in "my:size = 1".
    // Only the rest of that one line is the value.
    const std::regex stated(R"((?:^|\s))" + std::regex_replace(attribute, std::regex(R"(\.)"), R"(\.)") +
                            R"(\s*=\s*(.*?)\s*$)");
    for (const std::string& line : prim->second) {
        std::smatch value;
        if (std::regex_search(line, value, stated)) return value[1].str();
    }
    return std::nullopt;
}

std::vector<Layer> layersByStrength(const std::string& allLayers) {
    std::map<std::string, std::string> byName;
    static const std::regex fileLine(R"(^# (\S+\.usda)$)");
    std::string current;
    std::istringstream in(allLayers);
    for (std::string line; std::getline(in, line);) {
        std::smatch named;
        if (std::regex_match(line, named, fileLine)) {
            current = named[1].str();
            // Makes an entry even for a layer with no lines after its name.
            byName[current];
        } else if (!current.empty()) {
            byName[current] += line + "\n";
        }
    }
    std::vector<Layer> layers{{"Main.usda", byName["Main.usda"]}};
    std::smatch listed;
    const std::string& root = layers.front().text;
    if (std::regex_search(root, listed, std::regex(R"(subLayers\s*=\s*\[([^\]]*)\])"))) {
        // Copied because the match points into the root's text inside `layers`, which push_back
        // may reallocate during the loop.
        const std::string list = listed[1].str();
        static const std::regex asset(R"(@([^@]+)@)");
        for (auto it = std::sregex_iterator(list.begin(), list.end(), asset); it != std::sregex_iterator(); ++it) {
            const std::string listedPath = (*it)[1].str();
            // Keeps the file name alone, the key used in `byName`; with no slash, npos + 1 is 0
            // and the whole path stays. A name not in the map gets an empty text, which states no
            // opinion.
            const std::string name = listedPath.substr(listedPath.find_last_of('/') + 1);
            layers.push_back({name, byName[name]});
        }
    }
    return layers;
}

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
    // The pointer test rejects text that does not begin with a number, which strtod would
    // otherwise report as 0.
    return end != value->value.c_str() && std::abs(read - expected) < 1e-6;
}

std::string described(const std::optional<Winning>& value) {
    return value ? value->value + " (in " + value->layer + ")" : std::string("nothing");
}

std::string surfaceShader(const std::vector<Layer>& layers, const std::string& material) {
    const std::optional<Winning> connected = winning(layers, material, "outputs:surface.connect");
    // Takes the prim path up to the property's dot: </World/Mat/Shader.outputs:surface> gives
    // /World/Mat/Shader.
    static const std::regex shader(R"(<([^.>]+)[.>])");
    std::smatch target;
    if (connected && std::regex_search(connected->value, target, shader)) return target[1].str();
    return material + "/Surface";
}

}  // namespace tovel::editor::journeys
