/* The header must stand on its own in a C translation unit. */
#include "libs/skerry/skerry.h"

int skerry_header_check_c(void) {
    skerry_globals_t globals = {0};
    skerry_storage_handle_request_t request = {0};
    globals.events_enabled = 1;
    return skerry_storage_close(&globals, &request, 0, 0) == SKERRY_ERROR_NOT_FOUND ? 0 : 1;
}
