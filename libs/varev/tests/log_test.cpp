/*
 * Checks the text that slog_func writes to standard error, and how VAREV_REPORT chooses between a
 * supplied logger and standard error. Output is captured around the calls and searched for
 * fragments, so other text in the stream does not matter.
 */
#include "libs/varev/log.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/varev/detail/report.hpp"

namespace {

TEST(Log, StandardErrorLineCarriesTagLevelItemAndPlace) {
    testing::internal::CaptureStderr();
    slog_func("gfx", VAREV_LOG_ERROR, 7, "something refused", 42, "gfx.cpp", nullptr);
    // Null tag and file print as "?", and a null message prints as nothing, which leaves two
    // spaces before the place.
    slog_func(nullptr, VAREV_LOG_INFO, 0, nullptr, 0, nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[varev][gfx][error][id:7] something refused (gfx.cpp:42)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[varev][?][info][id:0]  (?:0)\n"), std::string::npos) << out;
}

TEST(Log, WithoutALoggerOnlyErrorsReachStandardError) {
    // Zero-initialised, so it carries no callback and the macro has to fall back by level.
    varev_logger none{};
    testing::internal::CaptureStderr();
    VAREV_REPORT(none, "app", VAREV_LOG_INFO, 1, "chatter");
    VAREV_REPORT(none, "app", VAREV_LOG_WARNING, 2, "warned");
    VAREV_REPORT(none, "app", VAREV_LOG_ERROR, 3, "refused");
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("chatter"), std::string::npos);
    EXPECT_EQ(out.find("warned"), std::string::npos);
    EXPECT_NE(out.find("refused"), std::string::npos);
}

TEST(Log, AGivenLoggerReceivesEveryLevelWithItsUserData) {
    int calls = 0;
    // The lambda captures nothing, as a plain function pointer requires, and reaches the counter
    // through the user data pointer.
    varev_logger l{[](const char*, uint32_t, uint32_t, const char*, uint32_t, const char*, void* u) {
                       ++*static_cast<int*>(u);
                   },
                   &calls};
    VAREV_REPORT(l, "x", VAREV_LOG_INFO, 0, "a");
    VAREV_REPORT(l, "x", VAREV_LOG_PANIC, 0, "b");
    EXPECT_EQ(calls, 2);
}

} // namespace
