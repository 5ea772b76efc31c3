#pragma once

// Work a project operation leaves running after it returns (archiving a
// branch remotely, refreshing the branch index). Nobody waits for its result,
// but its thread still writes inside the project folder, so whoever is about
// to remove or replace that folder waits for the running ones first.

#include <functional>

namespace tovel {

// Runs `task` on a thread of its own and returns at once. A task that throws
// ends quietly (the caller already answered without it).
void start_project_background_task(std::function<void()> task);

// Returns once no task started by start_project_background_task is running.
void wait_for_project_background_tasks();

}  // namespace tovel
