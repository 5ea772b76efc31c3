#pragma once

// The records of one cooked asset: a mesh's geometry, a mesh blob with its
// metadata, and a texture or font blob that is carried, written to a file or
// stored in the project's mirror. Each writer puts exactly one record (with
// its line feed) into `out` and answers whether it was a success record.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tovel {

[[nodiscard]] std::string base64_encode(std::span<const std::byte> bytes);

bool write_mesh_payload_json(std::string& out, std::span<const std::byte> payload);

bool write_mesh_blob_json(std::string& out, std::span<const std::byte> payload, const std::string& payload_path,
                          bool include_payload);

bool write_streamed_blob_json(std::string& out, std::span<const std::byte> payload, std::string_view kind,
                              const std::string& payload_path, const std::string& store_project_root,
                              const std::string& asset_id_text, const std::string& content_url_prefix);

}  // namespace tovel
