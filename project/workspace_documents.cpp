/*
 * Reads and writes workspace text files without altering their bytes. The two readers differ in
 * what an empty result can mean: one also returns it for a failed read, the other throws then. The
 * writer turns the stage at which the atomic write failed into an exception.
 */
#include "project/workspace_documents.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"

#include <stdexcept>

namespace tovel {

std::string read_workspace_text_file(const std::filesystem::path& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// An empty result means that nothing exists at the path or that the file is empty; a file that is
// there but cannot be read throws.
std::string read_workspace_record_file(const std::filesystem::path& path) {
    std::error_code error;
    // Looks at the link itself rather than its target, so a dangling link does not pass for a
    // missing file.
    const auto status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return {};
    const auto bytes = error ? std::nullopt : read_file_bytes(path);
    if (!bytes) throw std::runtime_error("could not read workspace file: " + path.string());
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

void write_workspace_text_file_atomically(const std::filesystem::path& path, std::string_view text) {
    const auto result =
        write_file_atomically(path, {reinterpret_cast<const std::byte*>(text.data()), text.size()}, {});
    switch (result.failed_stage) {
        case AtomicWriteStage::none: return;
        case AtomicWriteStage::create_folder:
            throw std::runtime_error("could not create workspace folder: " + result.error.message());
        case AtomicWriteStage::read_source:
        case AtomicWriteStage::open_temporary:
        case AtomicWriteStage::write_temporary:
            throw std::runtime_error("could not write workspace file: " + result.temporary.string());
        case AtomicWriteStage::install:
            throw std::runtime_error("could not install workspace file: " + result.error.message());
    }
}

}  // namespace tovel
