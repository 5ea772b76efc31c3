#pragma once

namespace tovel::runtime {

// One count of outstanding work across the HTTP session and the utility
// queue. Work that schedules follow-up work starts the follow-up before it
// finishes, so the count never touches zero in between.
void native_work_started();
void native_work_finished();
void wait_for_native_work_idle();

}  // namespace tovel::runtime
