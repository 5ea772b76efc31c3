/*
 * Pins down how the text of an edit line becomes pieces, numbers, flags and operation values. Each
 * test walks a table of inputs, and a missing optional in a table means the reader must refuse the
 * text. The readers differ in strictness: the double reader wants the whole field to be a number,
 * the unsigned reader takes a leading number and ignores the rest, and the flag reader has no
 * failure at all. Operation values fall back to a string when a piece is not a number.
 */
#include "tools/clients/edit_line_fields.hpp"

#include "client/transport/edit_operations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tovel::client {
namespace {

using Fields = std::vector<std::string>;

TEST(SplitTabFields, KeepsEveryPieceUnchanged) {
    struct Case {
        std::string line;
        Fields fields;
    };
    // n tabs give n + 1 fields, so an empty line is one empty field, not none. Blanks and a
    // carriage return stay in their piece. The last case passes its length, 10, because a plain
    // literal would end at the NUL.
    const Case cases[] = {
        {"", {""}},
        {"word", {"word"}},
        {"a\tb\tc", {"a", "b", "c"}},
        {"a\t\tb", {"a", "", "b"}},
        {"a\t", {"a", ""}},
        {"\t", {"", ""}},
        {" padded \t x ", {" padded ", " x "}},
        {"last\r", {"last\r"}},
        {"a\tb\r", {"a", "b\r"}},
        {std::string("nul\0byte\tx", 10), {std::string("nul\0byte", 8), "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_tab_fields(c.line), c.fields) << c.line;
}

TEST(ParseDoubleField, GeneralNotationWithBlanksAround) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    // A written infinity is accepted, but a number too large or too small for a double is refused
    // instead of becoming infinity or zero.
    const Case cases[] = {
        {"0.5", 0.5},
        {"-2", -2.0},
        {"1e3", 1000.0},
        {"1.5E-2", 0.015},
        {" \t\n\v\f\r7 \r\n", 7.0},
        {".25", 0.25},
        {"inf", std::numeric_limits<double>::infinity()},
        {"-inf", -std::numeric_limits<double>::infinity()},
        {"+1", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1,2", std::nullopt},
        {"1 2", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"red", std::nullopt},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1e-400", std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity()},
        {std::string("1\0", 2), std::nullopt},
    };
    for (const Case& c : cases) {
        // None of the table's values is -99, so finding it afterwards proves that a refused text
        // wrote nothing.
        double out = -99.0;
        const bool parsed = parse_double_field(c.text, out);
        EXPECT_EQ(parsed, c.value.has_value()) << c.text;
        if (c.value && parsed) {
            EXPECT_EQ(out, *c.value) << c.text;
        }
        if (!c.value) {
            EXPECT_EQ(out, -99.0) << "a refused text leaves out alone: " << c.text;
        }
    }
    // NaN is not equal to itself, so it cannot go through the table's comparison.
    double out = 0.0;
    ASSERT_TRUE(parse_double_field("nan", out));
    EXPECT_TRUE(std::isnan(out));
}

TEST(ParseUnsignedDecimalField, RevisionsAndCounts) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::string text;
        std::optional<std::uint64_t> value;
    };
    // A minus sign wraps around modulo 2^64: "-1" gives the maximum and "-18446744073709551615"
    // gives 1. Reading stops at the first character that is no digit, so "3.9" is 3 and "0x10" is
    // 0. A value above the maximum is refused, not cut down to it.
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"  \t42", 42},
        {"+5", 5},
        {"-1", max},
        {"-5", max - 4},
        {"12abc", 12},
        {"3.9", 3},
        {"18446744073709551615", max},
        {"-18446744073709551615", 1},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"7 ", 7},
        {" ", std::nullopt},
        {"0x10", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_unsigned_decimal_field(c.text), c.value) << c.text;
}

TEST(ParseBoolField, OnlyThreeWordsAreTrue) {
    for (const char* yes : {"true", "1", "yes"}) EXPECT_TRUE(parse_bool_field(yes)) << yes;
    for (const char* no : {"false", "TRUE", "Yes", "", "0", "no", " true", "true "}) {
        EXPECT_FALSE(parse_bool_field(no)) << no;
    }
}

TEST(AppendOperationValues, NumbersOrTheWholeTextAsString) {
    struct Case {
        std::string text;
        std::vector<double> numbers;
        std::string string_value;
    };
    // One comma at the end closes the list, so "1,2," is two numbers. In "1,2,," an empty piece
    // lies between the last commas; it is no number, so the whole text becomes the string.
    const Case cases[] = {
        {"0.5,1,2", {0.5, 1, 2}, ""},
        {"1,2,", {1, 2}, ""},
        {"3", {3}, ""},
        {"", {}, ""},
        {"red", {}, "red"},
        {"1,red", {}, "1,red"},
        {",", {}, ","},
        {"1,,2", {}, "1,,2"},
        {",1", {}, ",1"},
        {"1,2,,", {}, "1,2,,"},
        {" 1 , 2 ", {1, 2}, ""},
        {"+1", {}, "+1"},
    };
    // Both record types go through the same table, since their values must follow the same rules.
    for (const Case& c : cases) {
        transport::ComponentEditOperation component;
        append_operation_values(component, c.text);
        EXPECT_EQ(component.number_values, c.numbers) << c.text;
        EXPECT_EQ(component.string_value, c.string_value) << c.text;

        transport::UsdPropertyEditOperation property;
        append_operation_values(property, c.text);
        EXPECT_EQ(property.number_values, c.numbers) << c.text;
        EXPECT_EQ(property.string_value, c.string_value) << c.text;
    }

    // Values accumulate over calls until one piece fails, which drops them all.
    transport::ComponentEditOperation operation;
    append_operation_values(operation, "1");
    append_operation_values(operation, "2,3");
    EXPECT_EQ(operation.number_values, (std::vector<double>{1, 2, 3}));
    append_operation_values(operation, "warm");
    EXPECT_TRUE(operation.number_values.empty());
    EXPECT_EQ(operation.string_value, "warm");
}

}  // namespace
}  // namespace tovel::client
