// varev logging: the one callback shape every varev role reports through.
//
// Each role's setup description carries a logger { func, user_data }. Hand it
// slog_func to get standard error lines, or your own function to capture them.
// Messages are short fixed English texts; item ids name the condition so a
// caller can react to one without parsing text.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VAREV_LOG_PANIC = 0,
    VAREV_LOG_ERROR = 1,
    VAREV_LOG_WARNING = 2,
    VAREV_LOG_INFO = 3,
};

typedef void (*varev_log_func)(const char* tag,             // role: "gfx", "app", "gl", "debugtext", "audio"
                               uint32_t log_level,          // VAREV_LOG_*
                               uint32_t log_item_id,        // the role's item id, 0 when none
                               const char* message_or_null, // fixed text
                               uint32_t line_nr,            // source line of the report
                               const char* filename_or_null,
                               void* user_data);

typedef struct varev_logger {
    varev_log_func func;
    void* user_data;
} varev_logger;

// Writes one line "[varev][tag][level][id:N] message (file:line)" to standard error.
void slog_func(const char* tag, uint32_t log_level, uint32_t log_item_id, const char* message_or_null,
               uint32_t line_nr, const char* filename_or_null, void* user_data);

#ifdef __cplusplus
}
#endif
