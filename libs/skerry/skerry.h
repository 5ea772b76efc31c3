/*
 * skerry: the version-control store.
 *
 * A flat C interface. Every operation takes, in this order, the globals
 * record, the operation's request record, a user word and an event callback,
 * and returns a status (0 on success). Everything an operation reports is
 * delivered to the callback, on the calling thread, before the operation
 * returns; event records and the texts they point to are valid only during
 * the callback.
 *
 * Every call ends with one status event (kind 2) carrying the returned status;
 * a failed call sends a message event (kind 1) before it.
 *
 * Records are little-endian with fixed layouts (checked below); fields named
 * reserved must be zero. Texts are not terminated: a pointer and a length.
 *
 * Storage keeps immutable items keyed by (partition id, SHA-256 of the bytes,
 * context id) in a repository's ".skerry" folder, and publishes them to a
 * remote on flush. Remotes are local folders named by "file://" URLs.
 */
#ifndef SKERRY_H
#define SKERRY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses. */
#define SKERRY_OK 0
#define SKERRY_ERROR_INVALID_ARGUMENT 1
#define SKERRY_ERROR_NOT_FOUND 2
#define SKERRY_ERROR_IO 3
#define SKERRY_ERROR_DATABASE 4
#define SKERRY_ERROR_ALREADY_EXISTS 5
#define SKERRY_ERROR_REMOTE 6
#define SKERRY_ERROR_CORRUPT 7
#define SKERRY_ERROR_NOT_SUPPORTED 38

/* Event kinds. */
#define SKERRY_EVENT_MESSAGE 1
#define SKERRY_EVENT_STATUS 2
#define SKERRY_EVENT_STORE_HANDLE 191
#define SKERRY_EVENT_PUT_RESULT 192
#define SKERRY_EVENT_GET_SIZE 193
#define SKERRY_EVENT_GET_CHUNK 194
#define SKERRY_EVENT_GET_STATUS 195

typedef struct skerry_string_t {
    const char* ptr; /* null when len is 0 */
    uint64_t len;
} skerry_string_t;

typedef struct skerry_hash_t {
    uint8_t bytes[32];
} skerry_hash_t;

typedef struct skerry_id_t {
    uint8_t bytes[16];
} skerry_id_t;

/* Settings shared by every call, 120 bytes. */
typedef struct skerry_globals_t {
    skerry_string_t repository_path; /* 0: folder holding ".skerry" */
    uint8_t reserved_16[32];
    uint8_t push_option;      /* 48: publish a branch for the first time */
    uint8_t offline;          /* 49: no remote is known; never reach one */
    uint8_t no_remote_fetch;  /* 50 */
    uint8_t remote_required;  /* 51 */
    uint8_t reserved_52;
    uint8_t identity_lookup;  /* 53 */
    uint8_t reserved_54[42];
    uint8_t storage_caller;   /* 96 */
    uint8_t reserved_97[7];
    uint64_t timeout_seconds; /* 104: how long to wait for a busy repository; 0 = 60 */
    uint8_t verbose;          /* 112 */
    uint8_t events_enabled;   /* 113 */
    uint8_t reserved_114[6];
} skerry_globals_t;

/* Events. Every event record begins with its 32-bit kind. */
typedef struct skerry_message_event_t {
    int32_t kind; /* 1 */
    int32_t reserved_4;
    uint64_t reserved_8;
    skerry_string_t text; /* 16 */
} skerry_message_event_t;

typedef struct skerry_status_event_t {
    int32_t kind; /* 2 */
    int32_t reserved_4;
    int32_t status; /* 8 */
    int32_t reserved_12;
} skerry_status_event_t;

typedef struct skerry_store_handle_event_t {
    int32_t kind; /* 191 */
    int32_t reserved_4;
    uint64_t handle; /* 8 */
} skerry_store_handle_event_t;

typedef struct skerry_put_result_event_t {
    int32_t kind; /* 192 */
    int32_t reserved_4;
    uint64_t item_index;        /* 8 */
    skerry_hash_t content_hash; /* 16: SHA-256 of the stored bytes */
    skerry_id_t context_id;     /* 48 */
    int32_t status;             /* 64: the item's own status */
    int32_t reserved_68;
} skerry_put_result_event_t;

/* Shared shape of the three get events (193 size, 194 chunk, 195 status). */
typedef struct skerry_get_event_t {
    int32_t kind;
    int32_t reserved_4;
    uint64_t item_index;        /* 8 */
    skerry_hash_t content_hash; /* 16 */
    skerry_id_t context_id;     /* 48 */
    uint64_t value;             /* 64: size (193), chunk offset (194), status (195, low 32 bits) */
    const uint8_t* data;        /* 72: chunk bytes (194) */
    uint64_t length;            /* 80: chunk length (194) */
} skerry_get_event_t;

typedef union skerry_event_t {
    int32_t kind;
    skerry_message_event_t message;
    skerry_status_event_t status;
    skerry_store_handle_event_t store_handle;
    skerry_put_result_event_t put_result;
    skerry_get_event_t get;
} skerry_event_t;

typedef void (*skerry_callback_t)(const skerry_event_t* event, uint64_t user_data);

/* Requests of the storage calls. */
typedef struct skerry_repository_create_request_t {
    skerry_string_t name;        /* 0: repository URL or name */
    skerry_string_t description; /* 16 */
    uint8_t reserved_32[40];
} skerry_repository_create_request_t;

typedef struct skerry_storage_open_request_t {
    skerry_string_t repository_path; /* 0 */
    uint64_t reserved_16;
    skerry_string_t remote_url; /* 24: "file://" URL of the remote, or empty */
    uint8_t use_remote;         /* 40 */
    uint8_t reserved_41[23];
} skerry_storage_open_request_t;

typedef struct skerry_storage_put_item_t {
    uint64_t version;        /* 0: 1 */
    skerry_id_t partition;   /* 8 */
    skerry_id_t context;     /* 24 */
    const void* data;        /* 40: null when size is 0 */
    uint64_t size;           /* 48 */
    uint8_t publish;         /* 56: publish on the next flush */
    uint8_t keep_local;      /* 57 */
    uint8_t reserved_58[14];
} skerry_storage_put_item_t;

typedef struct skerry_storage_get_item_t {
    uint64_t version;           /* 0: 1 */
    skerry_id_t partition;      /* 8 */
    skerry_hash_t content_hash; /* 24 */
    skerry_id_t context;        /* 56 */
    uint8_t local_only;         /* 72: do not ask the remote */
    uint8_t verify;             /* 73 */
    uint8_t reserved_74[6];
} skerry_storage_get_item_t;

typedef struct skerry_storage_put_request_t {
    uint64_t handle;                        /* 0 */
    const skerry_storage_put_item_t* items; /* 8 */
    uint64_t count;                         /* 16 */
} skerry_storage_put_request_t;

typedef struct skerry_storage_get_request_t {
    uint64_t handle;                        /* 0 */
    const skerry_storage_get_item_t* items; /* 8 */
    uint64_t count;                         /* 16 */
} skerry_storage_get_request_t;

typedef struct skerry_storage_handle_request_t {
    uint64_t handle; /* 0 */
} skerry_storage_handle_request_t;

/*
 * Requests of the repository, branch, file and revision calls. Their
 * operations answer SKERRY_ERROR_NOT_SUPPORTED for now.
 */
typedef struct skerry_repository_status_request_t {
    uint32_t flags;
    uint32_t reserved_4;
} skerry_repository_status_request_t;

typedef struct skerry_repository_clone_request_t {
    skerry_string_t source_url;
    skerry_string_t target_path;
} skerry_repository_clone_request_t;

typedef struct skerry_shared_store_create_request_t {
    skerry_string_t store_path;
} skerry_shared_store_create_request_t;

typedef struct skerry_branch_request_t {
    skerry_string_t branch;
    skerry_string_t description; /* branch_create only */
    uint8_t option;              /* branch_list: include archived; branch_push: push option */
    uint8_t reserved_33[7];
} skerry_branch_request_t;

typedef struct skerry_branch_metadata_set_request_t {
    skerry_string_t branch;
    const skerry_string_t* keys;
    const skerry_string_t* values;
    const int32_t* value_types;
    uint64_t count;
} skerry_branch_metadata_set_request_t;

typedef struct skerry_branch_pair_request_t {
    skerry_string_t base_branch;     /* branch_diff: base; branch_merge_into: target */
    skerry_string_t compared_branch; /* branch_diff: compared; branch_merge_into: message */
} skerry_branch_pair_request_t;

typedef struct skerry_file_request_t {
    const skerry_string_t* paths;
    uint64_t count;
    int32_t mode;
    uint8_t option;
    uint8_t reserved_21[3];
} skerry_file_request_t;

typedef struct skerry_revision_request_t {
    skerry_hash_t revision;        /* sync, info, diff (first), restore */
    skerry_hash_t other_revision;  /* diff (second) */
    skerry_string_t text;          /* commit: message; sync, history: branch */
    uint64_t limit;                /* history */
    uint8_t flags[8];              /* sync, info */
} skerry_revision_request_t;

#define SKERRY_CALL(name, request_type) \
    int32_t name(const skerry_globals_t* globals, const request_type* request, uint64_t user_data, \
                 skerry_callback_t callback)

SKERRY_CALL(skerry_repository_create, skerry_repository_create_request_t);
SKERRY_CALL(skerry_repository_status, skerry_repository_status_request_t);
SKERRY_CALL(skerry_repository_clone, skerry_repository_clone_request_t);
SKERRY_CALL(skerry_shared_store_create, skerry_shared_store_create_request_t);
SKERRY_CALL(skerry_branch_create, skerry_branch_request_t);
SKERRY_CALL(skerry_branch_switch, skerry_branch_request_t);
SKERRY_CALL(skerry_branch_list, skerry_branch_request_t);
SKERRY_CALL(skerry_branch_metadata_get, skerry_branch_request_t);
SKERRY_CALL(skerry_branch_metadata_set, skerry_branch_metadata_set_request_t);
SKERRY_CALL(skerry_branch_push, skerry_branch_request_t);
SKERRY_CALL(skerry_branch_archive, skerry_branch_request_t);
SKERRY_CALL(skerry_branch_diff, skerry_branch_pair_request_t);
SKERRY_CALL(skerry_branch_merge_into, skerry_branch_pair_request_t);
SKERRY_CALL(skerry_file_info, skerry_file_request_t);
SKERRY_CALL(skerry_file_stage, skerry_file_request_t);
SKERRY_CALL(skerry_revision_commit, skerry_revision_request_t);
SKERRY_CALL(skerry_revision_sync, skerry_revision_request_t);
SKERRY_CALL(skerry_revision_history, skerry_revision_request_t);
SKERRY_CALL(skerry_revision_info, skerry_revision_request_t);
SKERRY_CALL(skerry_revision_diff, skerry_revision_request_t);
SKERRY_CALL(skerry_revision_restore, skerry_revision_request_t);
SKERRY_CALL(skerry_storage_open, skerry_storage_open_request_t);
SKERRY_CALL(skerry_storage_put, skerry_storage_put_request_t);
SKERRY_CALL(skerry_storage_get, skerry_storage_get_request_t);
SKERRY_CALL(skerry_storage_flush, skerry_storage_handle_request_t);
SKERRY_CALL(skerry_storage_close, skerry_storage_handle_request_t);

#undef SKERRY_CALL

/* The layouts callers write by offset. */
#ifdef __cplusplus
#define SKERRY_STATIC_ASSERT static_assert
#else
#define SKERRY_STATIC_ASSERT _Static_assert
#endif
SKERRY_STATIC_ASSERT(sizeof(skerry_string_t) == 16, "skerry_string_t");
SKERRY_STATIC_ASSERT(sizeof(skerry_globals_t) == 120, "skerry_globals_t size");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, push_option) == 48, "globals 48");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, offline) == 49, "globals 49");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, no_remote_fetch) == 50, "globals 50");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, remote_required) == 51, "globals 51");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, identity_lookup) == 53, "globals 53");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, storage_caller) == 96, "globals 96");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, timeout_seconds) == 104, "globals 104");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, verbose) == 112, "globals 112");
SKERRY_STATIC_ASSERT(offsetof(skerry_globals_t, events_enabled) == 113, "globals 113");
SKERRY_STATIC_ASSERT(sizeof(skerry_repository_create_request_t) == 72, "create request");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_create_request_t, description) == 16, "create 16");
SKERRY_STATIC_ASSERT(sizeof(skerry_storage_open_request_t) == 64, "open request");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_open_request_t, remote_url) == 24, "open 24");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_open_request_t, use_remote) == 40, "open 40");
SKERRY_STATIC_ASSERT(sizeof(skerry_storage_put_request_t) == 24, "put request");
SKERRY_STATIC_ASSERT(sizeof(skerry_storage_get_request_t) == 24, "get request");
SKERRY_STATIC_ASSERT(sizeof(skerry_storage_handle_request_t) == 8, "handle request");
SKERRY_STATIC_ASSERT(sizeof(skerry_storage_put_item_t) == 72, "put item");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_put_item_t, partition) == 8, "put item 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_put_item_t, context) == 24, "put item 24");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_put_item_t, data) == 40, "put item 40");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_put_item_t, size) == 48, "put item 48");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_put_item_t, publish) == 56, "put item 56");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_put_item_t, keep_local) == 57, "put item 57");
SKERRY_STATIC_ASSERT(sizeof(skerry_storage_get_item_t) == 80, "get item");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_get_item_t, content_hash) == 24, "get item 24");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_get_item_t, context) == 56, "get item 56");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_get_item_t, local_only) == 72, "get item 72");
SKERRY_STATIC_ASSERT(offsetof(skerry_storage_get_item_t, verify) == 73, "get item 73");
SKERRY_STATIC_ASSERT(offsetof(skerry_message_event_t, text) == 16, "message 16");
SKERRY_STATIC_ASSERT(offsetof(skerry_status_event_t, status) == 8, "status 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_store_handle_event_t, handle) == 8, "handle 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_put_result_event_t, content_hash) == 16, "put result 16");
SKERRY_STATIC_ASSERT(offsetof(skerry_put_result_event_t, context_id) == 48, "put result 48");
SKERRY_STATIC_ASSERT(offsetof(skerry_put_result_event_t, status) == 64, "put result 64");
SKERRY_STATIC_ASSERT(offsetof(skerry_get_event_t, value) == 64, "get 64");
SKERRY_STATIC_ASSERT(offsetof(skerry_get_event_t, data) == 72, "get 72");
SKERRY_STATIC_ASSERT(offsetof(skerry_get_event_t, length) == 80, "get 80");
#undef SKERRY_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* SKERRY_H */
