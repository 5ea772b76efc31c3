/*
 * Builds a crowd of nested prims as layer text and splices it into a scene's World, so that a
 * journey can start on a hierarchy of a chosen size. The number of blocks follows from the prims
 * already in the text, and the total returned is counted again from the finished text. The layer
 * is rewritten in place, so startAmongCrowd does it in the prepare step of the session's start,
 * before the project is opened.
 */
#include "apps/usd_editor/journeys/large_scene.hpp"

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tovel::editor::journeys {
namespace {

constexpr int kRows = 10;
constexpr int kCells = 10;
constexpr int kItems = 9;
// Each level counts itself and what it holds: a cell is 1 + 9 = 10 prims, a row 1 + 10 * 10 = 101,
// a block 1 + 10 * 101 = 1011.
constexpr int kPrimsPerBlock = 1 + kRows * (1 + kCells * (1 + kItems));

// Garden's own prims: World and everything under it, and the lights.
int primsIn(const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("def "); at != std::string::npos; at = text.find("def ", at + 4)) ++count;
    return count;
}

void writeItem(std::ostream& out, int block, int row, int cell, int item) {
    const std::string indent(24, ' ');
    // One cube a row. Its centre at 0.06, half its size, puts its base at height 0; block 2, row 3
    // lands at x -0.3, z -4.95.
    if (cell == 0 && item == 0) {
        // The cubes stand in a grid behind the garden, a block to a column.
        out << indent << "def Cube \"Item_" << item << "\"\n" << indent << "{\n"
            << indent << "    double size = 0.12\n"
            << indent << "    color3f[] primvars:displayColor = [(0.2, 0.7, 0.4)]\n"
            << indent << "    double3 xformOp:translate = (" << -0.6 + 0.15 * block << ", 0.06, " << -4.5 - 0.15 * row
            << ")\n"
            << indent << "    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
            << indent << "}\n";
        return;
    }
    out << indent << "def Xform \"Item_" << item << "\"\n" << indent << "{\n" << indent << "}\n";
}

}  // namespace

int addCrowd(const std::filesystem::path& mainLayer, int prims) {
    // readWhole gives an empty text for an unreadable file, so this tells that case from a layer
    // without prims.
    if (!std::ifstream(mainLayer)) throw std::runtime_error("cannot read " + mainLayer.string());
    std::string text = readWhole(mainLayer);
    // World is the layer's last prim: the crowd goes before its closing brace.
    const std::size_t close = text.rfind('}');
    if (close == std::string::npos) throw std::runtime_error(mainLayer.string() + " holds no prim");
    // Rounds up to whole blocks, with one as the least. For 5000 asked and 40 present, (4960 +
    // 1010) / 1011 gives 5 blocks and a total of 40 + 5055 + 1 for Crowd itself.
    const int blocks = std::max(1, (prims - primsIn(text) + kPrimsPerBlock - 1) / kPrimsPerBlock);

    std::ostringstream crowd;
    crowd << "\n    def Xform \"Crowd\"\n    {\n";
    for (int b = 0; b < blocks; ++b) {
        crowd << "        def Xform \"Block_" << b << "\"\n        {\n";
        for (int r = 0; r < kRows; ++r) {
            crowd << "            def Xform \"Row_" << r << "\"\n            {\n";
            for (int c = 0; c < kCells; ++c) {
                crowd << "                def Xform \"Cell_" << c << "\"\n                {\n";
                for (int i = 0; i < kItems; ++i) writeItem(crowd, b, r, c, i);
                crowd << "                }\n";
            }
            crowd << "            }\n";
        }
        crowd << "        }\n";
    }
    crowd << "    }\n";
    text.insert(close, crowd.str());

    std::ofstream out(mainLayer, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + mainLayer.string());
    return primsIn(text);
}

int startAmongCrowd(JourneySession& session, int prims) {
    int held = 0;
    session.start([&](const std::filesystem::path& project) { held = addCrowd(project / kMainScene, prims); });
    return held;
}

}  // namespace tovel::editor::journeys
