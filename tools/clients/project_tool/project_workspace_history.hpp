#pragma once

// The project tool's history operations bound to the project code's workspace
// operations on the real version-control store.

#include "tools/clients/project_tool/project_history_operations.hpp"

namespace tovel::client {

[[nodiscard]] ProjectHistoryOperations project_workspace_history();

}  // namespace tovel::client
