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
#define SKERRY_ERROR_NOTHING_STAGED 8
#define SKERRY_ERROR_CONFLICT 9
#define SKERRY_ERROR_REJECTED 10
#define SKERRY_ERROR_NOT_SUPPORTED 38

/* Event kinds. */
#define SKERRY_EVENT_MESSAGE 1
#define SKERRY_EVENT_STATUS 2
#define SKERRY_EVENT_METADATA 3
#define SKERRY_EVENT_HEAD_CREATED 11
#define SKERRY_EVENT_BRANCH 15
#define SKERRY_EVENT_BRANCH_CHANGE 22
#define SKERRY_EVENT_MERGE_CONFLICT 29
#define SKERRY_EVENT_FILE_IDENTITY 80
#define SKERRY_EVENT_HEAD_STAGED 106
#define SKERRY_EVENT_CHANGED_FILE 107
#define SKERRY_EVENT_REPOSITORY_STATUS 151
#define SKERRY_EVENT_REVISION_CHANGE 161
#define SKERRY_EVENT_REVISION_DIFF_PATH 162
#define SKERRY_EVENT_HISTORY 165
#define SKERRY_EVENT_REVISION 172
#define SKERRY_EVENT_HEAD_MOVED 179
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

/* A branch's head: 11 (created or committed), 106 (head after staging),
 * 179 (merged or restored). */
typedef struct skerry_head_event_t {
    int32_t kind;
    int32_t reserved_4;
    uint64_t number;        /* 8 */
    uint64_t reserved_16;
    skerry_hash_t revision; /* 24 */
} skerry_head_event_t;

/* One metadata entry of a branch (3). */
typedef struct skerry_metadata_event_t {
    int32_t kind; /* 3 */
    int32_t reserved_4;
    skerry_string_t key;   /* 8 */
    int32_t value_type;    /* 24: 1 boolean, 5 unsigned, 6 text */
    int32_t reserved_28;
    union {
        uint8_t boolean;       /* type 1 */
        uint64_t number;       /* type 5 */
        skerry_string_t text;  /* type 6 */
    } value;                   /* 32 */
} skerry_metadata_event_t;

/* One branch (15). */
typedef struct skerry_branch_event_t {
    int32_t kind; /* 15 */
    int32_t reserved_4;
    uint8_t reserved_8[24];
    skerry_string_t name;        /* 32 */
    skerry_string_t description; /* 48 */
    skerry_hash_t head;          /* 64: all zero for a branch without revisions */
    uint64_t head_number;        /* 96 */
    uint64_t reserved_104;
    skerry_string_t author;      /* 112 */
    uint64_t created_at;         /* 128: milliseconds since 1970 */
    uint8_t current;             /* 136: the checkout's branch */
    uint8_t archived;            /* 137 */
    uint8_t reserved_138[6];
} skerry_branch_event_t;

/* One changed file between two branches (22): 1 add, 2 delete, 5 modify. */
typedef struct skerry_branch_change_event_t {
    int32_t kind; /* 22 */
    int32_t reserved_4;
    int32_t change;       /* 8 */
    int32_t reserved_12;
    skerry_string_t path; /* 16 */
} skerry_branch_change_event_t;

/* A path: 29 (merge conflict), 162 (differs between two revisions). */
typedef struct skerry_path_event_t {
    int32_t kind;
    int32_t reserved_4;
    skerry_string_t path; /* 8 */
} skerry_path_event_t;

/* A tracked file's identity (80); present only when the working bytes equal
 * the committed object. */
typedef struct skerry_file_identity_event_t {
    int32_t kind; /* 80 */
    int32_t reserved_4;
    skerry_string_t path;   /* 8 */
    uint8_t reserved_24[16];
    skerry_hash_t hash;     /* 40 */
    uint8_t present;        /* 72 */
    uint8_t reserved_73[7];
    uint64_t size;          /* 80 */
} skerry_file_identity_event_t;

/* A changed file of the working tree (107), by absolute path. */
typedef struct skerry_changed_file_event_t {
    int32_t kind; /* 107 */
    int32_t reserved_4;
    int32_t change;         /* 8: 1 add, 2 delete, 5 modify */
    int32_t reserved_12;
    uint64_t reserved_16;
    skerry_string_t path;   /* 24 */
} skerry_changed_file_event_t;

/* Heads of a checkout and of its remote (151). */
typedef struct skerry_repository_status_event_t {
    int32_t kind; /* 151 */
    int32_t reserved_4;
    skerry_string_t branch;        /* 8 */
    uint8_t reserved_24[32];
    skerry_hash_t head;            /* 56: all zero when the branch has none */
    uint64_t head_number;          /* 88 */
    uint8_t reserved_96[136];
    skerry_hash_t remote_head;     /* 232 */
    uint64_t remote_head_number;   /* 264 */
} skerry_repository_status_event_t;

/* A revision named by revision info (172), then one 161 per file it changed. */
typedef struct skerry_revision_event_t {
    int32_t kind;
    int32_t reserved_4;
    skerry_hash_t revision; /* 8 */
    uint64_t number;        /* 40 */
} skerry_revision_event_t;

typedef struct skerry_revision_change_event_t {
    int32_t kind; /* 161 */
    int32_t reserved_4;
    skerry_string_t path; /* 8 */
    int32_t change;       /* 24: 1 add, 2 delete, 5 modify */
    int32_t reserved_28;
} skerry_revision_change_event_t;

/* One history entry (165), newest first. */
typedef struct skerry_history_event_t {
    int32_t kind; /* 165 */
    int32_t reserved_4;
    skerry_hash_t revision;      /* 8 */
    uint64_t number;             /* 40 */
    skerry_hash_t parent;        /* 48: all zero for a root revision */
    skerry_hash_t second_parent; /* 80: all zero unless a merge */
    uint64_t created_at;         /* 112: milliseconds since 1970 */
    skerry_string_t author;      /* 120 */
    skerry_string_t message;     /* 136 */
} skerry_history_event_t;

typedef union skerry_event_t {
    int32_t kind;
    skerry_message_event_t message;
    skerry_status_event_t status;
    skerry_store_handle_event_t store_handle;
    skerry_put_result_event_t put_result;
    skerry_get_event_t get;
    skerry_head_event_t head;
    skerry_metadata_event_t metadata;
    skerry_branch_event_t branch;
    skerry_branch_change_event_t branch_change;
    skerry_path_event_t path;
    skerry_file_identity_event_t file_identity;
    skerry_changed_file_event_t changed_file;
    skerry_repository_status_event_t repository_status;
    skerry_revision_event_t revision;
    skerry_revision_change_event_t revision_change;
    skerry_history_event_t history;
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
 * Requests of the repository, branch, file and revision calls. A call works
 * on the repository or checkout named by the globals' repository_path; a
 * checkout's remote is the "remote_url" of its ".skerry/config.toml".
 */
typedef struct skerry_repository_status_request_t {
    skerry_string_t text;  /* 0: unused, empty */
    uint8_t head_only;     /* 16: report the heads (kind 151) */
    uint8_t changes;       /* 17: also report changed files (kind 107, absolute paths) */
    uint8_t option;        /* 18 */
    uint8_t reserved_19[5];
} skerry_repository_status_request_t;

typedef struct skerry_repository_clone_request_t {
    skerry_string_t source_url;        /* 0: "file://" URL of the repository to clone */
    skerry_string_t text;              /* 16: unused, empty */
    uint8_t clone_option;              /* 32: history only: lay out no files */
    uint8_t use_shared_store;          /* 33: keep objects in shared_store_path */
    uint8_t reserved_34[6];
    skerry_string_t shared_store_path; /* 40 */
    const skerry_string_t* paths;      /* 56: files that must be present afterwards */
    uint64_t path_count;               /* 64 */
    uint8_t option;                    /* 72 */
    uint8_t reserved_73[7];
} skerry_repository_clone_request_t;

typedef struct skerry_shared_store_create_request_t {
    skerry_string_t remote_url; /* 0 */
    skerry_string_t store_path; /* 16 */
    uint64_t reserved_32;
} skerry_shared_store_create_request_t;

typedef struct skerry_branch_create_request_t {
    skerry_string_t branch;      /* 0: the new branch, made at the current head */
    skerry_string_t description; /* 16 */
    skerry_string_t text;        /* 32: unused, empty */
} skerry_branch_create_request_t;

typedef struct skerry_branch_switch_request_t {
    skerry_string_t branch; /* 0 */
    skerry_string_t text;   /* 16: unused, empty */
    uint8_t option;         /* 32 */
    uint8_t reserved_33[7];
} skerry_branch_switch_request_t;

typedef struct skerry_branch_list_request_t {
    uint8_t include_archived; /* 0 */
    uint8_t reserved_1[7];
} skerry_branch_list_request_t;

typedef struct skerry_branch_metadata_get_request_t {
    skerry_string_t branch; /* 0 */
    skerry_string_t text;   /* 16: unused, empty */
} skerry_branch_metadata_get_request_t;

/* Value types of branch metadata: 1 boolean, 5 unsigned integer, 2 and 6 text. */
typedef struct skerry_branch_metadata_set_request_t {
    skerry_string_t branch;        /* 0 */
    const skerry_string_t* keys;   /* 16 */
    const skerry_string_t* values; /* 24 */
    const int32_t* value_types;    /* 32: null when count is 0 */
    uint64_t count;                /* 40 */
} skerry_branch_metadata_set_request_t;

typedef struct skerry_branch_push_request_t {
    skerry_string_t branch; /* 0 */
    uint8_t option;         /* 16 */
    uint8_t reserved_17[7];
} skerry_branch_push_request_t;

typedef struct skerry_branch_archive_request_t {
    skerry_string_t branch; /* 0 */
} skerry_branch_archive_request_t;

typedef struct skerry_branch_diff_request_t {
    skerry_string_t base_branch;     /* 0 */
    skerry_string_t compared_branch; /* 16 */
    skerry_string_t text;            /* 32: unused, empty */
    uint8_t option;                  /* 48 */
    uint8_t reserved_49[7];
} skerry_branch_diff_request_t;

/* Merges the checkout's current branch into the target branch. */
typedef struct skerry_branch_merge_into_request_t {
    skerry_string_t target_branch; /* 0 */
    skerry_string_t text;          /* 16: unused, empty */
    skerry_string_t message;       /* 32 */
    uint8_t reserved_48[8];
} skerry_branch_merge_into_request_t;

typedef struct skerry_file_info_request_t {
    const skerry_string_t* paths; /* 0: absolute, or relative to the repository folder */
    uint64_t count;               /* 8 */
    uint64_t reserved_16[3];
} skerry_file_info_request_t;

typedef struct skerry_file_stage_request_t {
    const skerry_string_t* paths; /* 0: a missing file stages its deletion */
    uint64_t count;               /* 8 */
    int32_t mode;                 /* 16 */
    uint8_t option;               /* 20 */
    uint8_t reserved_21[3];
} skerry_file_stage_request_t;

typedef struct skerry_revision_commit_request_t {
    skerry_string_t message; /* 0 */
    uint8_t reserved_16[16];
} skerry_revision_commit_request_t;

/* Lays out the whole tree of the named revision, or of the branch head when
 * the revision is all zero; the paths only name files that must be present. */
typedef struct skerry_revision_sync_request_t {
    skerry_hash_t revision;       /* 0 */
    const skerry_string_t* paths; /* 32 */
    uint64_t path_count;          /* 40 */
    uint8_t sync_option;          /* 48 */
    uint8_t option;               /* 49 */
    uint8_t reserved_50[6];
} skerry_revision_sync_request_t;

typedef struct skerry_revision_history_request_t {
    skerry_string_t branch; /* 0 */
    uint64_t limit;         /* 16: 0 means every revision */
    uint8_t option;         /* 24 */
    uint8_t reserved_25[7];
} skerry_revision_history_request_t;

typedef struct skerry_revision_info_request_t {
    skerry_hash_t revision; /* 0 */
    uint8_t flags[2];       /* 32 */
    uint8_t reserved_34[6];
} skerry_revision_info_request_t;

typedef struct skerry_revision_diff_request_t {
    skerry_hash_t first;  /* 0 */
    skerry_hash_t second; /* 32 */
} skerry_revision_diff_request_t;

/* Makes a revision on the branch head whose tree is the checkout's synced tree. */
typedef struct skerry_revision_restore_request_t {
    skerry_string_t message; /* 0 */
} skerry_revision_restore_request_t;

#define SKERRY_CALL(name, request_type) \
    int32_t name(const skerry_globals_t* globals, const request_type* request, uint64_t user_data, \
                 skerry_callback_t callback)

SKERRY_CALL(skerry_repository_create, skerry_repository_create_request_t);
SKERRY_CALL(skerry_repository_status, skerry_repository_status_request_t);
SKERRY_CALL(skerry_repository_clone, skerry_repository_clone_request_t);
SKERRY_CALL(skerry_shared_store_create, skerry_shared_store_create_request_t);
SKERRY_CALL(skerry_branch_create, skerry_branch_create_request_t);
SKERRY_CALL(skerry_branch_switch, skerry_branch_switch_request_t);
SKERRY_CALL(skerry_branch_list, skerry_branch_list_request_t);
SKERRY_CALL(skerry_branch_metadata_get, skerry_branch_metadata_get_request_t);
SKERRY_CALL(skerry_branch_metadata_set, skerry_branch_metadata_set_request_t);
SKERRY_CALL(skerry_branch_push, skerry_branch_push_request_t);
SKERRY_CALL(skerry_branch_archive, skerry_branch_archive_request_t);
SKERRY_CALL(skerry_branch_diff, skerry_branch_diff_request_t);
SKERRY_CALL(skerry_branch_merge_into, skerry_branch_merge_into_request_t);
SKERRY_CALL(skerry_file_info, skerry_file_info_request_t);
SKERRY_CALL(skerry_file_stage, skerry_file_stage_request_t);
SKERRY_CALL(skerry_revision_commit, skerry_revision_commit_request_t);
SKERRY_CALL(skerry_revision_sync, skerry_revision_sync_request_t);
SKERRY_CALL(skerry_revision_history, skerry_revision_history_request_t);
SKERRY_CALL(skerry_revision_info, skerry_revision_info_request_t);
SKERRY_CALL(skerry_revision_diff, skerry_revision_diff_request_t);
SKERRY_CALL(skerry_revision_restore, skerry_revision_restore_request_t);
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
SKERRY_STATIC_ASSERT(offsetof(skerry_head_event_t, revision) == 24, "head 24");
SKERRY_STATIC_ASSERT(offsetof(skerry_metadata_event_t, key) == 8, "metadata 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_metadata_event_t, value_type) == 24, "metadata 24");
SKERRY_STATIC_ASSERT(offsetof(skerry_metadata_event_t, value) == 32, "metadata 32");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_event_t, name) == 32, "branch 32");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_event_t, description) == 48, "branch 48");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_event_t, head) == 64, "branch 64");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_event_t, author) == 112, "branch 112");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_event_t, created_at) == 128, "branch 128");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_event_t, archived) == 137, "branch 137");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_change_event_t, change) == 8, "branch change 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_change_event_t, path) == 16, "branch change 16");
SKERRY_STATIC_ASSERT(offsetof(skerry_path_event_t, path) == 8, "path 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_file_identity_event_t, path) == 8, "file identity 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_file_identity_event_t, hash) == 40, "file identity 40");
SKERRY_STATIC_ASSERT(offsetof(skerry_file_identity_event_t, present) == 72, "file identity 72");
SKERRY_STATIC_ASSERT(offsetof(skerry_file_identity_event_t, size) == 80, "file identity 80");
SKERRY_STATIC_ASSERT(offsetof(skerry_changed_file_event_t, path) == 24, "changed file 24");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_status_event_t, head) == 56, "status 56");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_status_event_t, head_number) == 88, "status 88");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_status_event_t, remote_head) == 232, "status 232");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_status_event_t, remote_head_number) == 264, "status 264");
SKERRY_STATIC_ASSERT(offsetof(skerry_revision_event_t, revision) == 8, "revision 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_revision_event_t, number) == 40, "revision 40");
SKERRY_STATIC_ASSERT(offsetof(skerry_history_event_t, revision) == 8, "history 8");
SKERRY_STATIC_ASSERT(offsetof(skerry_history_event_t, number) == 40, "history 40");
SKERRY_STATIC_ASSERT(offsetof(skerry_history_event_t, parent) == 48, "history 48");
SKERRY_STATIC_ASSERT(offsetof(skerry_history_event_t, second_parent) == 80, "history 80");
SKERRY_STATIC_ASSERT(sizeof(skerry_repository_status_request_t) == 24, "status request");
SKERRY_STATIC_ASSERT(sizeof(skerry_repository_clone_request_t) == 80, "clone request");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_clone_request_t, shared_store_path) == 40, "clone 40");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_clone_request_t, paths) == 56, "clone 56");
SKERRY_STATIC_ASSERT(offsetof(skerry_repository_clone_request_t, option) == 72, "clone 72");
SKERRY_STATIC_ASSERT(sizeof(skerry_shared_store_create_request_t) == 40, "shared store request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_create_request_t) == 48, "branch create request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_switch_request_t) == 40, "branch switch request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_list_request_t) == 8, "branch list request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_metadata_get_request_t) == 32, "metadata get request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_metadata_set_request_t) == 48, "metadata set request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_push_request_t) == 24, "push request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_archive_request_t) == 16, "archive request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_diff_request_t) == 56, "branch diff request");
SKERRY_STATIC_ASSERT(sizeof(skerry_branch_merge_into_request_t) == 56, "merge request");
SKERRY_STATIC_ASSERT(offsetof(skerry_branch_merge_into_request_t, message) == 32, "merge 32");
SKERRY_STATIC_ASSERT(sizeof(skerry_file_info_request_t) == 40, "file info request");
SKERRY_STATIC_ASSERT(sizeof(skerry_file_stage_request_t) == 24, "file stage request");
SKERRY_STATIC_ASSERT(offsetof(skerry_file_stage_request_t, option) == 20, "file stage 20");
SKERRY_STATIC_ASSERT(sizeof(skerry_revision_commit_request_t) == 32, "commit request");
SKERRY_STATIC_ASSERT(sizeof(skerry_revision_sync_request_t) == 56, "sync request");
SKERRY_STATIC_ASSERT(offsetof(skerry_revision_sync_request_t, option) == 49, "sync 49");
SKERRY_STATIC_ASSERT(sizeof(skerry_revision_history_request_t) == 32, "history request");
SKERRY_STATIC_ASSERT(sizeof(skerry_revision_info_request_t) == 40, "info request");
SKERRY_STATIC_ASSERT(sizeof(skerry_revision_diff_request_t) == 64, "revision diff request");
SKERRY_STATIC_ASSERT(sizeof(skerry_revision_restore_request_t) == 16, "restore request");
#undef SKERRY_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* SKERRY_H */
