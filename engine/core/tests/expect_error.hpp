/*
 * Turns a missing exception or a different message into a non-fatal failure, so a test can check
 * many exact error texts in a row.
 */
#pragma once

// EXPECT_RUNTIME_ERROR(statement, text): the statement must throw
// std::runtime_error whose what() is exactly `text`.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// The loop makes the macro a single statement that takes a semicolon, also after an unbraced if.
// Exceptions of other types are not caught here and reach the test framework.
#define EXPECT_RUNTIME_ERROR(statement, text)                                                    \
    do {                                                                                         \
        try {                                                                                    \
            statement;                                                                           \
            ADD_FAILURE() << "no exception from " #statement;                                    \
        } catch (const std::runtime_error& error_) {                                             \
            EXPECT_EQ(std::string(error_.what()), std::string(text)) << "from " #statement;       \
        }                                                                                        \
    } while (false)
