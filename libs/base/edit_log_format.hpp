#pragma once

// The layout of the edit logs a project server keeps in a project's
// ignored folder (<project>/.derived/edit-logs/<scene>.log): a first line
// naming the format, then frames, each a 4-byte little-endian payload
// length, an 8-byte little-endian FNV-1a checksum of the payload, and the
// payload. The first frame is the log's header, every later one a record of
// an acknowledged edit. A frame cut short, one whose checksum does not
// match, and a head of zeros (the checksum of nothing is not zero) end the
// log: the server lays zeros down ahead of its records.
//
// The server writes and applies these logs (EditLog, which the stage store
// uses as well, for the logs it keeps beside the layers it edits); a reader
// of the project's files only needs to know whether one still holds records.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

inline constexpr std::string_view kEditLogMagic = "tovel edit log 1\n";
inline constexpr std::size_t kEditLogFrameHead = 4 + 8;

// The folder of a project's edit logs.
[[nodiscard]] std::filesystem::path edit_log_folder(const std::filesystem::path& project_root);

// One frame holding `payload`.
[[nodiscard]] std::string edit_log_frame(std::string_view payload);

// The payloads of the whole frames of `bytes` from `from` on (views into
// `bytes`), and where the last of them ends.
struct EditLogFrames {
    std::vector<std::string_view> payloads;
    std::size_t end = 0;
};
[[nodiscard]] EditLogFrames read_edit_log_frames(std::string_view bytes, std::size_t from);

// The logs of `project_root` that hold records after their header: edits a
// server acknowledged and had not written into the scene files when it
// stopped (a clean stop leaves none; the server's next start applies them).
[[nodiscard]] std::vector<std::filesystem::path> edit_logs_with_records(const std::filesystem::path& project_root);

}  // namespace tovel
