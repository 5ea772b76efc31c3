#pragma once

// What the server makes of a project's files changed by other hands (see
// ProjectFolderWatch): a file that appeared or vanished changes what the
// project lists, so its editors are told, as they are of a change another
// client announces, and ask for the project again. A file written again
// that a scene has read, with content the scene does not hold (another
// program's, not the server's own save), is read again: every scene of the
// project's files is cooked anew and, where that differs, sent to its
// runtimes under a new revision, with its tool clients told, as a reload
// asked for by a client is. The server's own saves leave the layers
// holding what they wrote, and are passed over.

#include "server/project_folder_watch.hpp"

namespace tovel::server {

struct ServedProject;
struct ServerState;

void answer_files_changed_beside(ServerState& state, const ServedProject& project,
                                 const ProjectFolderWatch::Changes& changes);

}  // namespace tovel::server
