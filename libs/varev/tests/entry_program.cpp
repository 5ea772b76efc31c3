// A program built the way every varev program is: varev_entry's main() calls
// varev_main() with the process arguments and runs what it returns. It checks
// that the arguments arrive, the callbacks run in order and the run ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/varev/app.h"

namespace {

int stage = 0; // 1 after init, 2 after the frames, 3 after cleanup

void init() { stage = 1; }

void frame() {
    if (stage != 1) std::exit(3);
    if (sapp_frame_count() == 2) {
        stage = 2;
        sapp_request_quit();
    }
}

void cleanup() {
    if (stage != 2) std::exit(4);
    std::puts("varev entry: init, frames and cleanup ran");
    std::exit(0);
}

} // namespace

sapp_desc varev_main(int argc, char* argv[]) {
    if (argc != 2 || std::strcmp(argv[1], "--probe") != 0) std::exit(2);
    sapp_desc d{};
    d.init_cb = init;
    d.frame_cb = frame;
    d.cleanup_cb = cleanup;
    d.headless = true;
    d.width = 32;
    d.height = 32;
    d.logger.func = slog_func;
    return d;
}
