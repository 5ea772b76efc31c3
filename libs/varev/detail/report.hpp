// Internal: how varev roles hand a message to their logger.
#pragma once

#include <cstdint>

#include "libs/varev/log.h"

namespace varev::detail {

// Calls the logger; with no logger set, errors and panics still go to standard error.
void report(const varev_logger& logger, const char* tag, uint32_t level, uint32_t item, const char* message,
            uint32_t line, const char* file);

} // namespace varev::detail

#define VAREV_REPORT(logger, tag, level, item, message) \
    ::varev::detail::report((logger), (tag), (level), (item), (message), __LINE__, __FILE__)
