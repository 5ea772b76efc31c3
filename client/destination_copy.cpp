#include "client/destination_copy.h"

#include "client/destination_summaries.hpp"

namespace {

const std::string* copy_field(const tovel::client::DestinationPickerCopy& copy, int32_t field) {
    switch (field) {
        case 0: return &copy.title;
        case 1: return &copy.subtitle;
        case 2: return &copy.search_placeholder;
        case 3: return &copy.loading_label;
        case 4: return &copy.empty_title;
        case 5: return &copy.error_title;
        case 6: return &copy.primary_label;
        case 7: return &copy.current_label;
        case 8: return &copy.retry_label;
        case 9: return &copy.cancel_label;
        case 10: return &copy.create_label;
        default: return nullptr;
    }
}

}  // namespace

const char* vorn_client_destination_copy(int32_t kind, int32_t field) noexcept {
    // The picker texts are process-wide constants, so their storage outlives
    // every caller. Only kind 0 is the project picker: callers that pass a
    // flag as the kind get the workspace texts for any other value.
    const auto& copy = tovel::client::destination_picker_copy(kind == 0 ? tovel::client::DestinationKind::project
                                                                        : tovel::client::DestinationKind::workspace);
    const std::string* text = copy_field(copy, field);
    return text == nullptr ? "" : text->c_str();
}
