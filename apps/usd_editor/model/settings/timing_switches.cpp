/*
 * Turns environment variables into diagnostic settings for the process and writes timing lines to
 * standard error. Each accessor parses its variable on the first call and keeps the result in a
 * function-local static, so a change to the environment after that goes unseen. The log functions
 * ask their own accessor first, then pass a prefix and the message to one shared writer.
 */
#include "apps/usd_editor/model/settings/timing_switches.hpp"

#include <locale.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

// Magic statics: each is computed once, also under concurrent first reads.
bool switchOf(const char* name) {
    const std::optional<std::string> value = environmentValue(name);
    return environmentSwitchValue(value ? value->c_str() : nullptr);
}

// The line is put together first so that it leaves in a single fwrite; stdio locks the stream for
// each call, which keeps lines from several threads from mixing.
void writeLine(std::string_view prefix, std::string_view message) {
    std::string line(prefix);
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool environmentSwitchValue(const char* value) {
    if (value == nullptr) return false;
    const std::string text(value);
    // Nothing is trimmed and no other word means off: "FALSE" gives false, while "no", "00" and "
    // 0" give true.
    return !(text.empty() || text == "0" || path_text::asciiLowercased(text) == "false");
}

double environmentRealValue(const char* value) {
    // strtod skips leading white space by itself, so it has to be refused here. The cast matters
    // because isspace is undefined for negative char values.
    if (value == nullptr || value[0] == '\0' || std::isspace(static_cast<unsigned char>(value[0]))) return 0.0;
    // Pins the decimal point to ".", whatever locale the process has set.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double parsed = ::strtod_l(value, &end, cLocale);
    // "2.5" is read to its terminator and gives 2.5; "2.5s" stops at the "s" and gives 0. Negative
    // numbers, "inf" and "nan" are read whole and returned as they are.
    return end != nullptr && *end == '\0' && end != value ? parsed : 0.0;
}

bool tovelSelectionTimingEnabled() {
    static const bool on = switchOf("TOVEL_SELECTION_TIMING");
    return on;
}
bool tovelSelectionTimingAutorunEnabled() {
    static const bool on = switchOf("TOVEL_SELECTION_TIMING_AUTORUN");
    return on;
}
bool tovelPlayTimingEnabled() {
    static const bool on = switchOf("TOVEL_PLAY_TIMING");
    return on;
}
bool tovelPlayTimingAutorunEnabled() {
    static const bool on = switchOf("TOVEL_PLAY_TIMING_AUTORUN");
    return on;
}
bool tovelStructuralTimingAutorunEnabled() {
    static const bool on = switchOf("TOVEL_STRUCTURAL_TIMING_AUTORUN");
    return on;
}
double tovelStructuralTimingSpacingSeconds() {
    static const double seconds = [] {
        const std::optional<std::string> value = environmentValue("TOVEL_STRUCTURAL_TIMING_SPACING_SECONDS");
        return environmentRealValue(value ? value->c_str() : nullptr);
    }();
    return seconds;
}
bool tovelHierarchyTimingEnabled() {
    static const bool on = switchOf("TOVEL_HIERARCHY_TIMING");
    return on;
}
bool tovelHierarchyTimingAutorunEnabled() {
    static const bool on = switchOf("TOVEL_HIERARCHY_TIMING_AUTORUN");
    return on;
}

void tovelSelectionTimingLog(std::string_view message) {
    if (tovelSelectionTimingEnabled()) writeLine("Tovel selection timing: ", message);
}
void tovelPlayTimingLog(std::string_view message) {
    if (tovelPlayTimingEnabled()) writeLine("Vorn play timing: ", message);
}
void tovelHierarchyTimingLog(std::string_view message) {
    if (tovelHierarchyTimingEnabled()) writeLine("Vorn hierarchy timing: ", message);
}

}  // namespace tovel::editor
