/*
 * Connection states of a client and their user-facing texts, with the
 * classification of a failed request. A C interface, shared by the player
 * and the editor's bridge.
 */
#ifndef TOVEL_CLIENT_CONNECTION_STATE_H
#define TOVEL_CLIENT_CONNECTION_STATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ORDER: the values index the descriptor table in connection_state.cpp. */
typedef enum VornConnectionStateKind {
    VornConnectionStateIdle = 0,
    VornConnectionStateConnecting = 1,
    VornConnectionStateConnected = 2,
    VornConnectionStateLoginRequired = 3,
    VornConnectionStateProjectAccessDenied = 4,
    VornConnectionStateProjectNotFound = 5,
    VornConnectionStateNetworkUnavailable = 6,
    VornConnectionStateServerError = 7,
    VornConnectionStateInvalidLink = 8,
    VornConnectionStateRequestFailed = 9,
    VornConnectionStateProjectContextRequired = 10,
    VornConnectionStateSceneLoadTimeout = 11
} VornConnectionStateKind;

typedef enum VornConnectionAction {
    VornConnectionActionNone = 0,
    VornConnectionActionLogin = 1,
    VornConnectionActionRetry = 2,
    VornConnectionActionRequestAccess = 3,
    VornConnectionActionChooseProject = 4
} VornConnectionAction;

typedef struct VornConnectionDescriptor {
    int32_t kind;
    int32_t primary_action;
    int32_t secondary_action;
    const char* code;
    const char* icon;
    const char* title;
    const char* message;
    const char* primary_label;
    const char* secondary_label;
    int32_t retryable;
    int32_t blocks_project;
} VornConnectionDescriptor;

/* The state for a failed request: HTTP status, the server's error code (may be
 * null) and whether the transport itself failed. Answers 3 to 11. */
int vorn_connection_classify(int http_status, const char* error_code, int transport_failure);

/* The constant descriptor of a kind; kinds above 11 give "request_failed". */
const VornConnectionDescriptor* vorn_connection_descriptor(unsigned kind);

/* The descriptor's code; kinds above 11 give "request_failed". */
const char* vorn_connection_kind_name(unsigned kind);

#ifdef __cplusplus
}
#endif

#endif /* TOVEL_CLIENT_CONNECTION_STATE_H */
