/*
 * Walks the output from the front, storing the non-empty runs between breaks.
 */
#include "apps/usd_editor/model/view_text/agent_output_lines.hpp"

namespace tovel::editor {
namespace {

// Length of the line break at the front of `text`, 0 when there is none.
std::size_t lineBreakAt(std::string_view text) {
    // The text must not be empty, since front() on an empty view is undefined; the caller's loop
    // condition sees to that.
    const char c = text.front();
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
    // Two and three are the lengths of these characters in UTF-8 bytes.
    if (text.starts_with("\u0085")) return 2;
    if (text.starts_with("\u2028") || text.starts_with("\u2029")) return 3;
    return 0;
}

}  // namespace

std::vector<std::string> agentOutputLines(std::string_view output) {
    std::vector<std::string> lines;
    std::string line;
    while (!output.empty()) {
        if (const std::size_t length = lineBreakAt(output)) {
            if (!line.empty()) lines.push_back(std::move(line));
            // A moved-from string has no promised content.
            line.clear();
            output.remove_prefix(length);
            continue;
        }
        line += output.front();
        output.remove_prefix(1);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace tovel::editor
