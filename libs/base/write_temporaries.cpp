/*
 * Recognises leftover temporary files of two naming schemes purely by name, and sweeps a folder
 * tree of those older than a given time. The sweep trusts the name check to spare ordinary files
 * and the age check to spare writes in progress.
 */
#include "libs/base/write_temporaries.hpp"

#include "libs/base/atomic_file.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace tovel {

namespace {

bool all_digits(std::string_view text) {
    // An empty run must be refused explicitly, since all_of is true for it.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "<thread>.<sequence>" after the marker.
bool thread_and_sequence(std::string_view text) {
    const std::size_t dot = text.find('.');
    // Splitting at the first dot means a third part fails, because the remainder then contains a
    // dot.
    return dot != std::string_view::npos && all_digits(text.substr(0, dot)) && all_digits(text.substr(dot + 1));
}

// The six characters mkstemp puts in for "XXXXXX".
bool unique_suffix(std::string_view text) {
    return text.size() == 6 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

bool is_write_temporary_name(std::string_view name) {
    const std::string_view marker = kAtomicTemporaryMarker;
    // The last marker is used, so a target name may contain the marker itself; a position above 0
    // demands some text before it.
    if (const std::size_t at = name.rfind(marker); at != std::string_view::npos && at > 0) {
        if (thread_and_sequence(name.substr(at + marker.size()))) return true;
    }
    constexpr std::string_view kLayerMarker = kLayerSaveTemporaryMarker;
    // This length keeps the subtraction below from wrapping and leaves at least one character of
    // target name after the leading dot.
    if (name.size() > 1 + kLayerMarker.size() + 6 && name.front() == '.') {
        const std::size_t at = name.size() - 6 - kLayerMarker.size();
        if (name.substr(at, kLayerMarker.size()) == kLayerMarker && at > 1 &&
            unique_suffix(name.substr(at + kLayerMarker.size()))) {
            return true;
        }
    }
    return false;
}

std::size_t remove_stale_write_temporaries(const std::filesystem::path& root,
                                           std::filesystem::file_time_type older_than) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    // An error ends the walk quietly, so a missing root gives 0 and a later failure gives the
    // count so far.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code ignored;
        // Links are tested first because is_regular_file follows them and would accept a link to a
        // file.
        if (entry.is_symlink(ignored) || !entry.is_regular_file(ignored)) continue;
        if (!is_write_temporary_name(entry.path().filename().native())) continue;
        const auto written = entry.last_write_time(ignored);
        // A file whose time cannot be read is kept, as is one written exactly at the limit.
        if (ignored || written >= older_than) continue;
        if (fs::remove(entry.path(), ignored)) ++removed;
    }
    return removed;
}

}  // namespace tovel
