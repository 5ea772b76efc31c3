// Content-addressed object files: <objects>/<first two hex digits>/<64 hex>.
// Objects are written to a unique temporary name and renamed into place, so a
// reader never sees part of one; every read hashes the bytes while they stream
// and compares them with the name. Nothing here holds a whole object in memory
// except read_small_object, which is for trees and revision records.
#pragma once

#include "libs/skerry/skerry_common.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace skerry {

std::filesystem::path object_path(const std::filesystem::path& objects, std::string_view hex);
bool has_object(const std::filesystem::path& objects, std::string_view hex);

// Stores bytes; `hex` receives their hash. Not synced: see sync_folder.
std::optional<Failure> install_bytes(const std::filesystem::path& objects, std::span<const std::byte> bytes,
                                     std::string& hex);
// Stores a file's bytes, read in chunks and hashed on the way.
std::optional<Failure> install_file(const std::filesystem::path& objects, const std::filesystem::path& file,
                                    std::string& hex, std::uint64_t& size);
// Copies an object between stores; a damaged source is refused.
std::optional<Failure> copy_object(const std::filesystem::path& from, const std::filesystem::path& to,
                                   std::string_view hex);
// Writes an object's bytes to `target` through a temporary file beside it;
// the target appears only when the bytes matched the name.
std::optional<Failure> materialize_object(const std::filesystem::path& objects, std::string_view hex,
                                          const std::filesystem::path& target);
// Calls `chunk` with the object's bytes in order, after a first pass proved
// them whole; `size` receives the size first.
std::optional<Failure> stream_object(const std::filesystem::path& objects, std::string_view hex,
                                     const std::function<void(std::uint64_t size)>& size,
                                     const std::function<void(std::uint64_t offset, std::span<const std::byte>)>& chunk);
// Whether the object is present and its bytes match its name.
std::optional<Failure> verify_object(const std::filesystem::path& objects, std::string_view hex);
std::optional<Failure> read_small_object(const std::filesystem::path& objects, std::string_view hex, std::string& out);
// SHA-256 of a file's bytes, read in chunks; none when it cannot be read.
std::optional<std::string> hash_file(const std::filesystem::path& file, std::uint64_t* size = nullptr);
// Makes everything written so far on the folder's file system durable.
bool sync_folder(const std::filesystem::path& folder);

}  // namespace skerry
