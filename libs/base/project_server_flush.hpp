#pragma once

// Readers of a project's files and a project server that edits them. With
// the server's edit log, an acknowledged value edit reaches the scene files
// in the background, seconds later (up to half a minute for a large layer
// under a stream of edits); a program that reads those files (the editor's
// local stage read, the project tool) first asks the server to write them
// (POST /api/flush), so that it never sees a scene older than an edit the
// server has acknowledged.
//
// A server notes its address in every project it serves
// (<project>/.derived/project-server), so that a tool run by hand on the
// folder finds it without being told.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovel {

// Asks the project server listening at `address` ("host:port" or
// "[v6]:port") to write every edit it has acknowledged into the scene files,
// and waits for its answer. `bearer`, when not empty, is sent as the
// bearer token. Empty when the server answered that it did; else why not
// (no server there, a refusal, an answer that does not read).
[[nodiscard]] std::string flush_project_server(std::string_view address, std::string_view bearer = {},
                                               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The note a serving server keeps in `project_root`; written atomically.
void write_project_server_note(const std::filesystem::path& project_root, std::string_view address);
// Removes the note when it still names `address` (a later server may have
// replaced it).
void remove_project_server_note(const std::filesystem::path& project_root, std::string_view address);
// The address a server noted in `project_root`; none without a note or
// with one that is not used (see flush_project_files).
[[nodiscard]] std::optional<std::string> project_server_note(const std::filesystem::path& project_root);

// Before reading `project_root`'s files: asks the server that noted itself
// there, if any, to write them. Empty when there is none or it did; else
// why not. A note whose server no longer listens counts as none; with no
// server to ask, a log a stopped server left with records in it (edits it
// acknowledged and never wrote; its next start applies them) is a failure
// naming it, since the files lack those edits. The note is outside input:
// one that is a link or not a regular file, that another user (not root)
// wrote, or that names an address not of this machine is refused without
// asking anyone, so `bearer` only ever goes to a listener here.
[[nodiscard]] std::string flush_project_files(const std::filesystem::path& project_root, std::string_view bearer = {});

// The folder a project server would note itself in for `path` (a file or
// folder of a project): the nearest, from `path` itself up through its
// parents with links resolved, holding a server note or edit logs; none
// when no folder does (no server ever served it).
[[nodiscard]] std::optional<std::filesystem::path> served_project_folder_of(const std::filesystem::path& path);

// What a program a person runs on a project's files (the project tool, the
// stage inspector and cooker, the flattener) does before it reads them:
// flush_project_files on served_project_folder_of(path), with the bearer
// from TOVEL_AUTH_TOKEN. Empty when nothing stands in the way; else why,
// ending in "; the project's files may lack acknowledged edits".
[[nodiscard]] std::string flush_before_reading(const std::filesystem::path& path);

}  // namespace tovel
