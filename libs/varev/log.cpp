#include "libs/varev/log.h"

#include <cstdio>

#include "libs/varev/detail/report.hpp"

namespace {

const char* level_name(uint32_t level) {
    switch (level) {
    case VAREV_LOG_PANIC: return "panic";
    case VAREV_LOG_ERROR: return "error";
    case VAREV_LOG_WARNING: return "warning";
    default: return "info";
    }
}

} // namespace

extern "C" void slog_func(const char* tag, uint32_t log_level, uint32_t log_item_id, const char* message_or_null,
                          uint32_t line_nr, const char* filename_or_null, void*) {
    // One fprintf per line so lines from several threads do not interleave.
    std::fprintf(stderr, "[varev][%s][%s][id:%u] %s (%s:%u)\n", tag ? tag : "?", level_name(log_level), log_item_id,
                 message_or_null ? message_or_null : "", filename_or_null ? filename_or_null : "?", line_nr);
}

namespace varev::detail {

void report(const varev_logger& logger, const char* tag, uint32_t level, uint32_t item, const char* message,
            uint32_t line, const char* file) {
    if (logger.func) {
        logger.func(tag, level, item, message, line, file, logger.user_data);
    } else if (level <= VAREV_LOG_ERROR) {
        // Without a logger, refusals still leave a trace: a silent refusal is
        // indistinguishable from a rendering bug.
        slog_func(tag, level, item, message, line, file, nullptr);
    }
}

} // namespace varev::detail
