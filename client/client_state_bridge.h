#pragma once

/* The connection state table read field by field, for callers that cross a
 * flat interface: the kind of a failed request, and each row's actions,
 * flags and texts. A kind outside 0..11 reads the "request_failed" row.
 * Strings are static, NUL-terminated UTF-8 and never null. Safe from any
 * thread (constant data). */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define VORN_STATE_NOEXCEPT noexcept
#else
#define VORN_STATE_NOEXCEPT
#endif

/* `code` may be null (no code from the server); `network_error` nonzero when
 * no HTTP answer came. */
int32_t vorn_client_state_kind(int32_t http_status, const char* code, int32_t network_error) VORN_STATE_NOEXCEPT;

uint32_t vorn_client_state_primary_action(uint32_t kind) VORN_STATE_NOEXCEPT;
uint32_t vorn_client_state_secondary_action(uint32_t kind) VORN_STATE_NOEXCEPT;
int32_t vorn_client_state_retryable(uint32_t kind) VORN_STATE_NOEXCEPT;
int32_t vorn_client_state_blocks_project(uint32_t kind) VORN_STATE_NOEXCEPT;
const char* vorn_client_state_code(uint32_t kind) VORN_STATE_NOEXCEPT;
const char* vorn_client_state_icon(uint32_t kind) VORN_STATE_NOEXCEPT;
const char* vorn_client_state_title(uint32_t kind) VORN_STATE_NOEXCEPT;
const char* vorn_client_state_message(uint32_t kind) VORN_STATE_NOEXCEPT;
const char* vorn_client_state_primary_label(uint32_t kind) VORN_STATE_NOEXCEPT;
const char* vorn_client_state_secondary_label(uint32_t kind) VORN_STATE_NOEXCEPT;

#ifdef __cplusplus
}
#endif
