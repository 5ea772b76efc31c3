// tovel_project_tool: creates project packages, reports their identifier and
// scenes, and works on their workspace history (see project_tool.hpp).

#include "tools/clients/project_tool/project_tool.hpp"
#include "tools/clients/project_tool/project_workspace_history.hpp"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tovel::client::ProjectHistoryOperations history = tovel::client::project_workspace_history();
    return tovel::client::run_project_tool(arguments, history, std::cout, std::cerr);
}
