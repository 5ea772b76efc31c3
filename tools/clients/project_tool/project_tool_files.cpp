/*
 * Wraps the base library's whole-file read and atomic write so that their failure results become
 * exceptions naming the path.
 */
#include "tools/clients/project_tool/project_tool_files.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"

#include <span>
#include <stdexcept>

namespace tovel::client {

std::string read_project_tool_file(const std::filesystem::path& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) {
        throw std::runtime_error("could not read " + path.string());
    }
    // Built with an explicit length, so zero bytes inside the file are kept.
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

void write_project_tool_file(const std::filesystem::path& path, const std::string& bytes) {
    AtomicWriteOptions options;
    // A path whose folder does not exist fails instead of creating that folder.
    options.create_parent_folders = false;
    if (!write_file_atomically(path, std::as_bytes(std::span(bytes.data(), bytes.size())), options).ok()) {
        throw std::runtime_error("could not write " + path.string());
    }
}

}  // namespace tovel::client
