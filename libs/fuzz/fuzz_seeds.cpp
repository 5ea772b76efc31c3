/*
 * Gathers sample files as fuzz seeds and, when an environment variable names a folder, writes a
 * target's own seeds there as numbered files. LLVMFuzzerInitialize decides which kind of run this
 * is: with the variable unset or empty it returns 0 and the run goes on, otherwise it calls
 * seeds(), writes the result and ends the process before any input reaches the target.
 */
#include "libs/fuzz/fuzz_target.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tovel::fuzz {

Seeds files_under(const std::filesystem::path& folder, std::initializer_list<std::string_view> extensions,
                  std::uintmax_t max_size) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return {};
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.file_size() > max_size) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const bool wanted = std::any_of(extensions.begin(), extensions.end(), [&](std::string_view extension) {
            // The length test must come first because the subtraction is unsigned: a 3-character
            // name against a 5-character extension would wrap to a huge position, and compare
            // would throw.
            return name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(),
                                                                   extension) == 0;
        });
        if (wanted) {
            paths.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order, so the paths are collected and sorted before any
    // file is read.
    std::sort(paths.begin(), paths.end());
    Seeds out;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::byte> bytes(chars.size());
        std::transform(chars.begin(), chars.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
        out.push_back(std::move(bytes));
    }
    return out;
}

std::filesystem::path folder_from_environment(const char* variable, const std::filesystem::path& fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::filesystem::path(value) : fallback;
}

}  // namespace tovel::fuzz

// libFuzzer calls this once before fuzzing (the ordinary driver does too).
// TOVEL_FUZZ_WRITE_SEEDS=<dir> turns the run into writing the seeds there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("TOVEL_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || *folder == '\0') {
        return 0;
    }
    const tovel::fuzz::Seeds seeds = tovel::fuzz::seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        // Index 7 gives "seed-0007"; larger indexes simply grow, and even a 20-digit one needs
        // only 26 bytes with the terminator.
        std::snprintf(name, sizeof name, "seed-%04zu", i);
        std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        // A failed open also leaves the stream false, so a folder that does not exist ends the run
        // here.
        if (!out) {
            std::fprintf(stderr, "cannot write seed %s into %s\n", name, folder);
            std::exit(1);
        }
    }
    std::fprintf(stderr, "wrote %zu seeds into %s\n", seeds.size(), folder);
    std::exit(0);
}
