// The destination picker texts through the flat interface: every field of
// both pickers as the C++ side holds it, and "" (never null) for anything
// the interface does not know.

#include <gtest/gtest.h>

#include <string>

#include "client/destination_copy.h"
#include "client/destination_summaries.hpp"

namespace tovel::client {
namespace {

TEST(DestinationCopyBridge, FieldsInOrderAndEmptyForTheUnknown) {
    for (const DestinationKind kind : {DestinationKind::project, DestinationKind::workspace}) {
        const DestinationPickerCopy& copy = destination_picker_copy(kind);
        const std::string fields[] = {copy.title,          copy.subtitle,      copy.search_placeholder,
                                      copy.loading_label,  copy.empty_title,   copy.error_title,
                                      copy.primary_label,  copy.current_label, copy.retry_label,
                                      copy.cancel_label,   copy.create_label};
        for (int32_t field = 0; field < 11; ++field) {
            EXPECT_EQ(vorn_client_destination_copy(static_cast<int32_t>(kind), field), fields[field]) << field;
        }
    }
    EXPECT_NE(std::string(vorn_client_destination_copy(0, 0)), vorn_client_destination_copy(1, 0));
    // Any kind but 0 is the workspace picker.
    EXPECT_STREQ(vorn_client_destination_copy(7, 3), "Loading workspaces");
    EXPECT_STREQ(vorn_client_destination_copy(-1, 0), "Workspaces");
    EXPECT_STREQ(vorn_client_destination_copy(0, 5), "Couldn\u2019t Load Projects");
    EXPECT_EQ(std::string(vorn_client_destination_copy(0, 5)).size(), 24u);
    EXPECT_EQ(std::string(vorn_client_destination_copy(1, 5)).size(), 26u);
    for (const auto& [kind, field] : {std::pair{0, 11}, std::pair{1, -1}, std::pair{7, 11}, std::pair{0, -1}}) {
        const char* text = vorn_client_destination_copy(kind, field);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
}

}  // namespace
}  // namespace tovel::client
