#include "libs/base/edit_log_format.hpp"

#include "libs/base/file_bytes.hpp"

#include <cstdint>

namespace tovel {

namespace {

std::uint64_t checksum(std::string_view bytes) {
    // FNV-1a: enough to tell a whole frame from a torn or overwritten one.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t get_le(std::string_view in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<unsigned char>(in[std::size_t(i)])) << (8 * i);
    return value;
}

}  // namespace

std::filesystem::path edit_log_folder(const std::filesystem::path& project_root) {
    return project_root / ".derived" / "edit-logs";
}

std::string edit_log_frame(std::string_view payload) {
    std::string out;
    out.reserve(kEditLogFrameHead + payload.size());
    put_le(out, payload.size(), 4);
    put_le(out, checksum(payload), 8);
    out.append(payload);
    return out;
}

EditLogFrames read_edit_log_frames(std::string_view bytes, std::size_t from) {
    EditLogFrames frames;
    std::size_t at = from;
    // Every step checks what is left before it reads: a cut or garbled
    // length ends the loop instead of reading past the bytes.
    while (at <= bytes.size() && bytes.size() - at >= kEditLogFrameHead) {
        const std::uint64_t length = get_le(bytes.substr(at), 4);
        const std::uint64_t sum = get_le(bytes.substr(at + 4), 8);
        if (bytes.size() - at - kEditLogFrameHead < length) break;
        const std::string_view payload = bytes.substr(at + kEditLogFrameHead, length);
        if (checksum(payload) != sum) break;
        frames.payloads.push_back(payload);
        at += kEditLogFrameHead + length;
    }
    frames.end = at;
    return frames;
}

std::vector<std::filesystem::path> edit_logs_with_records(const std::filesystem::path& project_root) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(edit_log_folder(project_root), error)) {
        if (entry.path().extension() != ".log") continue;
        const auto raw = read_file_bytes(entry.path());
        if (!raw) continue;
        const std::string_view bytes(reinterpret_cast<const char*>(raw->data()), raw->size());
        if (!bytes.starts_with(kEditLogMagic)) continue;
        if (read_edit_log_frames(bytes, kEditLogMagic.size()).payloads.size() > 1) found.push_back(entry.path());
    }
    return found;
}

}  // namespace tovel
