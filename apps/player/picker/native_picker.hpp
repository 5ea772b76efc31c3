#pragma once

// The picker's flat entry points for the player's and the editor's shells:
// plain values in, one callback out. create makes a picker session from a
// kind and eleven texts, add_item adds a destination, present shows the
// session as a window-modal sheet and reports the choice once.
//
// Main thread only (the thread of the QApplication). Texts may be null (read
// as empty) and are copied as UTF-8, ill-formed sequences becoming U+FFFD, so
// callers may free their buffers when a call returns.

#include <cstddef>
#include <cstdint>

extern "C" {

// Called exactly once per present call: action 1 with the chosen id, or
// action 0 with an empty id (cancelled, or the object was no widget) or a
// null id (present could not start). The id is valid during the call only.
// The module never reads or frees `context`: the callback frees it.
typedef void (*VornDestinationPickerCallback)(void* context, std::int32_t action, const char* id);

// A new session; any kind other than 0 (project) or 1 (workspace) gives a
// project picker. The handle belongs to the caller until present takes it.
void* vorn_apple_destination_picker_create(std::int32_t kind, const char* title, const char* subtitle,
                                           const char* searchPlaceholder, const char* loadingLabel,
                                           const char* emptyTitle, const char* errorTitle, const char* primaryLabel,
                                           const char* currentLabel, const char* retryLabel, const char* cancelLabel,
                                           const char* createLabel);

// Appends a destination; a null handle is ignored. isCurrent: any nonzero
// value; a negative badge count reads 0; a null or empty parentId means none.
// Items added after present are not shown.
void vorn_apple_destination_picker_add_item(void* handle, const char* id, const char* name, const char* detail,
                                            const char* metadata, std::int32_t isCurrent, std::int32_t badgeCount,
                                            const char* parentId);

// Shows the session as a sheet on `window`, which is a QObject* (a QWidget is
// one: pass it as QObject*); takes over the handle. With a null handle or
// window the callback runs at once with (context, 0, null) and the handle
// stays the caller's; a QObject that is no widget ends at once with action 0.
void vorn_apple_destination_picker_present(void* handle, void* window, void* context,
                                           VornDestinationPickerCallback callback);
}

namespace tovel::picker {

// How many presentations are shown and not finished.
[[nodiscard]] std::size_t active_native_picker_presentations();

}  // namespace tovel::picker
