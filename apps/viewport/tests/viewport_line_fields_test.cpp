/*
 * Fixes how a bar-separated line is cut into fields and how a field becomes a number or a boolean.
 * The splitter leaves the bytes of a field alone, so the number readers themselves skip leading
 * blanks and ignore trailing text. They return the caller's fallback when no number starts the
 * field or its value does not fit the type. The boolean reader matches the entire field instead.
 */
#include "apps/viewport/lines/viewport_line_fields.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using tovel::client::viewport_field_bool;
using tovel::client::viewport_field_double;
using tovel::client::viewport_field_float;
using tovel::client::viewport_field_i32;
using tovel::client::viewport_field_u32;
using tovel::client::viewport_field_u64;
using tovel::client::viewport_split_line;

TEST(ViewportLineFields, SplitsOnBarsWithoutATrailingEmptyField) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // Each bar closes a field, and the text after the last bar counts only if it is not empty. So
    // "|" gives one empty field, and "camera||" gives "camera" and one empty field.
    const Case cases[] = {
        {"", {}},
        {"close", {"close"}},
        {"close|", {"close"}},
        {"camera||", {"camera", ""}},
        {"a||b", {"a", "", "b"}},
        {"|a", {"", "a"}},
        {"|", {""}},
        {"||", {"", ""}},
        {" a \t| b\r", {" a \t", " b\r"}},
        {"close\r", {"close\r"}},
        {std::string("a\0b|c", 5), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(viewport_split_line(c.line), c.fields) << c.line;
}

TEST(ViewportLineFields, UnsignedFieldsReadDigitsOrTakeTheFallback) {
    struct Case {
        std::string field;
        std::uint32_t u32;
        std::uint64_t u64;
    };
    constexpr std::uint32_t f32 = 640;
    constexpr std::uint64_t f64 = 99;
    // Neither fallback occurs as a parsed value, so the two cannot be confused. A sign needs a
    // digit right after it, and a minus is accepted only for zero: "-0" gives 0, "-1" the
    // fallback. Cut to 32 bits, 4294967297 would read as 1.
    const Case cases[] = {
        {"12", 12, 12},
        {" 12px", 12, 12},
        {"\t\n\v\f\r7", 7, 7},
        {"+5", 5, 5},
        {"007", 7, 7},
        {"-0", 0, 0},
        {"0", 0, 0},
        {"", f32, f64},
        {"px", f32, f64},
        {"-", f32, f64},
        {"+", f32, f64},
        {" - 1", f32, f64},
        {"+-1", f32, f64},
        {"0x10", 0, 0},  // decimal only: the x ends the number
        {"1.9", 1, 1},
        {"1e3", 1, 1},
        // Out of range never wraps into a different number.
        {"-1", f32, f64},
        {"-4294967295", f32, f64},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", f32, 4294967296u},
        {"4294967297", f32, 4294967297u},
        {"18446744073709551615", f32, 18446744073709551615u},
        {"18446744073709551616", f32, f64},
        {"99999999999999999999999", f32, f64},
        {"000000000000000000000000001", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewport_field_u32(c.field, f32), c.u32) << '"' << c.field << '"';
        EXPECT_EQ(viewport_field_u64(c.field, f64), c.u64) << '"' << c.field << '"';
    }
}

TEST(ViewportLineFields, SignedFieldReadsTheWholeInt32Range) {
    struct Case {
        std::string field;
        std::int32_t value;
    };
    constexpr std::int32_t fallback = -7;
    // The negative side reaches one further than the positive. 18446744073709551617 is 2 to the
    // power 64 plus 1, so a wrapping 64-bit sum would read it as 1.
    const Case cases[] = {
        {"3", 3},
        {"-3", -3},
        {" +3x", 3},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", fallback},
        {"-2147483649", fallback},
        {"18446744073709551617", fallback},
        {"letters", fallback},
        {"", fallback},
    };
    for (const Case& c : cases) EXPECT_EQ(viewport_field_i32(c.field, fallback), c.value) << c.field;
}

TEST(ViewportLineFields, RealFieldsReadTheLongestNumberPrefix) {
    struct Case {
        std::string field;
        double value;
    };
    constexpr double fallback = 42.5;
    // An exponent without digits is left unread, so "1e+" gives 1. Hexadecimal is read here,
    // unlike in the unsigned fields: "0x1.8p1" is 1.5 times 2. With no hex digit after the x, only
    // the 0 counts.
    const Case cases[] = {
        {"1.5", 1.5},
        {"  -2.25e2px", -225},
        {"+.5", 0.5},
        {"5.", 5},
        {"1e", 1},
        {"1e+", 1},
        {"0x1.8p1", 3},
        {"-0X10", -16},
        {"0x", 0},
        {"0xg", 0},
        {"0x-1", 0},
        {"1e308", 1e308},
        {"", fallback},
        {"abc", fallback},
        {"-", fallback},
        {".", fallback},
        {"e5", fallback},
        {"+-1", fallback},
        {"--1", fallback},
        {" - 1", fallback},
        // Beyond the double range.
        {"1e309", fallback},
        {"-1e309", fallback},
        {"0x1p99999", fallback},
        // Below the smallest subnormal nothing of the value is left; a
        // subnormal itself is a value.
        {"1e-400", fallback},
        {"1e-310", 1e-310},
    };
    for (const Case& c : cases) EXPECT_EQ(viewport_field_double(c.field, fallback), c.value) << c.field;

    // A spelled-out infinity is a value, whereas the overflowing 1e309 takes the fallback.
    EXPECT_EQ(viewport_field_double("inf", fallback), std::numeric_limits<double>::infinity());
    EXPECT_EQ(viewport_field_double("-Infinity", fallback), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(viewport_field_double("infinit", fallback), std::numeric_limits<double>::infinity());
    // NaN never equals itself, so it cannot be a table case.
    EXPECT_TRUE(std::isnan(viewport_field_double("nan", fallback)));
    EXPECT_TRUE(std::isnan(viewport_field_double(" NaN(1)", fallback)));
}

TEST(ViewportLineFields, FloatFieldsRefuseWhatOnlyADoubleCanHold) {
    struct Case {
        std::string field;
        float value;
    };
    constexpr float fallback = 3;
    // 1e39 fits a double but exceeds the float maximum of about 3.4e38, and must give the fallback
    // rather than infinity.
    const Case cases[] = {
        {"0.25", 0.25f},
        {"-15", -15},
        {"3.4e38", 3.4e38f},
        {"1e39", fallback},
        {"-1e39", fallback},
        {"1e300", fallback},
        {"1e309", fallback},
        {"none", fallback},
    };
    for (const Case& c : cases) EXPECT_EQ(viewport_field_float(c.field, fallback), c.value) << c.field;
    EXPECT_EQ(viewport_field_float("inf", fallback), std::numeric_limits<float>::infinity());
}

TEST(ViewportLineFields, RealsIgnoreTheProcessLocale) {
    // Hosts with a user interface often take the user's locale; a comma there
    // must not turn "0.5" into 0.
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string.
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // The fallback is 0 as well, so neither stopping at the point nor giving up can pass for 0.5.
    EXPECT_EQ(viewport_field_double("0.5", 0), 0.5);
    EXPECT_EQ(viewport_field_float("1.25", 0), 1.25f);
    // Restored so that later tests in this process do not run under the comma locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ViewportLineFields, BooleansAreTrueOnlyForOneAndTrue) {
    EXPECT_TRUE(viewport_field_bool("1"));
    EXPECT_TRUE(viewport_field_bool("true"));
    // The unsigned readers skip blanks and leading zeros, but here " 1" and "01" are false. The
    // splitter keeps a carriage return, so a last field of "true\r" is false too.
    for (const char* field : {"", "0", "false", "TRUE", "True", "yes", " 1", "1 ", "01", "true\r"}) {
        EXPECT_FALSE(viewport_field_bool(field)) << '"' << field << '"';
    }
}

}  // namespace
