#pragma once

// Waiting on the Qt event loop inside a GoogleTest test. QTRY_VERIFY is no use
// here: its failure only returns from the enclosing function and never reaches
// GoogleTest, so a condition that never holds passes silently. This waits the
// same way (the event loop runs until the condition holds) and fails the test
// when the time runs out.

#include <gtest/gtest.h>

#include <QtTest/QtTest>

#define TOVEL_WAIT_UNTIL(condition, timeout_ms)                                              \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, (timeout_ms))) \
        << "waited in vain for: " #condition
