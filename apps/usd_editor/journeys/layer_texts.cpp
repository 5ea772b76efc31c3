#include "apps/usd_editor/journeys/layer_texts.hpp"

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

}  // namespace tovel::editor::journeys
