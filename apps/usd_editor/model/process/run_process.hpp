#pragma once

// Runs a helper program once and waits for it: the stage inspector, one-shot
// edit client runs. Blocks its thread, so it never runs on the GUI thread.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor {

// Lets another thread stop a run: the child is stopped (SIGTERM, SIGKILL after
// 1 s) and the run throws. Cancelling before the run starts stops it at once.
class ProcessCancellation {
public:
    ProcessCancellation();
    ~ProcessCancellation();
    ProcessCancellation(const ProcessCancellation&) = delete;
    ProcessCancellation& operator=(const ProcessCancellation&) = delete;

    void cancel();
    bool cancelled() const;
    // Readable once cancelled: a run waits on it beside the child's output,
    // so a child that ignores SIGTERM (or whose output stays open) cannot
    // keep the run reading.
    int descriptor() const { return event_; }

private:
    friend class ProcessRunRegistration;
    mutable std::mutex lock_;
    bool cancelled_ = false;
    ChildProcess* child_ = nullptr;
    int event_ = -1;
};

// Standard output as UTF-8 text ("" when it is not valid UTF-8) on exit
// status 0. Any other status throws EditorError with the status as its code
// and standard error (or standard output when that is empty) as its text,
// unless `acceptJSONResponseOnFailure` and standard output decodes as an edit
// client reply. A launch failure throws std::system_error; a cancelled run
// EditorError code 1 "Process cancelled".
std::string runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                       std::string_view authorizationToken, bool acceptJSONResponseOnFailure,
                       const std::shared_ptr<ProcessCancellation>& cancellation = nullptr);

}  // namespace tovel::editor
