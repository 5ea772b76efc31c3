#pragma once

// A test base with a headless GL context and varev graphics set up around
// every test; subclasses tear their own objects down before calling TearDown.

#include "libs/varev/context.h"
#include "libs/varev/gfx.h"

#include <gtest/gtest.h>

namespace tovel::runtime::test {

class HeadlessGpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (context_ == nullptr) context_ = varev_headless_context_create(nullptr);
        ASSERT_NE(context_, nullptr);
    }
    void SetUp() override {
        varev_headless_context_make_current(context_);
        sg_desc desc{};
        sg_setup(&desc);
    }
    void TearDown() override { sg_shutdown(); }

    static inline varev_headless_context* context_ = nullptr;
};

} // namespace tovel::runtime::test
