/*
 * Wraps the connection descriptor table in plain C functions. A caller first turns a request's
 * outcome into a kind, then passes that kind to the getters, which look its row up again on each
 * call. No state is kept here between calls.
 */
#include "client/client_state_bridge.h"

#include "client/connection_state.h"

namespace {

// The table has a row for every kind it answers; an unknown number reads
// the "request_failed" row there.
const VornConnectionDescriptor& row(uint32_t kind) { return *vorn_connection_descriptor(kind); }

// Turns a null text in a row into "", which keeps the header's promise that strings are never
// null.
const char* text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace

extern "C" {

int32_t vorn_client_state_kind(int32_t http_status, const char* code, int32_t network_error) noexcept {
    // Nonzero flags are folded to 1 before classification, so -1 and 7 count the same.
    return vorn_connection_classify(http_status, code, network_error != 0 ? 1 : 0);
}

uint32_t vorn_client_state_primary_action(uint32_t kind) noexcept {
    return static_cast<uint32_t>(row(kind).primary_action);
}
uint32_t vorn_client_state_secondary_action(uint32_t kind) noexcept {
    return static_cast<uint32_t>(row(kind).secondary_action);
}
int32_t vorn_client_state_retryable(uint32_t kind) noexcept { return row(kind).retryable; }
int32_t vorn_client_state_blocks_project(uint32_t kind) noexcept { return row(kind).blocks_project; }
const char* vorn_client_state_code(uint32_t kind) noexcept { return text(row(kind).code); }
const char* vorn_client_state_icon(uint32_t kind) noexcept { return text(row(kind).icon); }
const char* vorn_client_state_title(uint32_t kind) noexcept { return text(row(kind).title); }
const char* vorn_client_state_message(uint32_t kind) noexcept { return text(row(kind).message); }
const char* vorn_client_state_primary_label(uint32_t kind) noexcept { return text(row(kind).primary_label); }
const char* vorn_client_state_secondary_label(uint32_t kind) noexcept { return text(row(kind).secondary_label); }

}  // extern "C"
