#pragma once

/* The fixed texts of the project and workspace destination pickers, for
 * callers that read them field by field through a flat interface: kind 0 is
 * the project picker, any other kind the workspace picker; fields 0 to 10
 * are the title, subtitle, search placeholder, loading label, empty title,
 * error title, primary label, current label, retry label, cancel label and
 * create label. The answer is a NUL-terminated UTF-8 text that lives as long
 * as the process, never null: an unknown field answers "". */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define VORN_COPY_NOEXCEPT noexcept
#else
#define VORN_COPY_NOEXCEPT
#endif

const char* vorn_client_destination_copy(int32_t kind, int32_t field) VORN_COPY_NOEXCEPT;

#ifdef __cplusplus
}
#endif
