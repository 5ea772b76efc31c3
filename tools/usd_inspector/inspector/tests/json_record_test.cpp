/*
 * Checks the functions that append strings and floats to a JSON record and the one that builds a
 * refusal. Fixed tables pin the exact output, and a sweep over damaged input then asks an
 * independent parser whether the result is still JSON.
 */
#include "tools/usd_inspector/inspector/json_record.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace tovel {
namespace {

std::string as_string(std::string_view text) {
    std::string out;
    append_record_string(out, text);
    return out;
}

TEST(JsonRecordTest, StringsEscapeControlsAndReplaceEachBadUtf8Byte) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\tb\nc\"d\\e", "\"a\\u0009b\\nc\\\"d\\\\e\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                       // well-formed UTF-8 passes
        {"\xF0\x9F\x99\x82", "\"\xF0\x9F\x99\x82\""},             // four-byte sequence
        {"a\xFF" "b", "\"a\\ufffdb\""},                           // a byte that never starts a sequence
        {"\xC3", "\"\\ufffd\""},                                  // truncated at the end
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                       // overlong: both bytes bad
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},            // surrogate
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
        {"\xE2\x82" "x", "\"\\ufffd\\ufffdx\""},                  // cut short by an ASCII byte
    };
    for (const auto& c : cases) EXPECT_EQ(as_string(c.input), c.expected) << c.input;
}

// Six significant digits are kept, so 123456789 becomes 1.23457e+08. JSON has no infinity or NaN,
// hence null.
TEST(JsonRecordTest, FloatsAsAStreamWritesThemAndNonFiniteAsNull) {
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {1.0f, "1"},           {0.15f, "0.15"},     {1e-7f, "1e-07"},      {0.5f, "0.5"},
        {10.0f, "10"},         {-2.25f, "-2.25"},   {123456789.0f, "1.23457e+08"},
        {0.82f, "0.82"},       {std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_record_float(out, c.value);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(JsonRecordTest, RefusalRecordCarriesTheEscapedMessage) {
    EXPECT_EQ(refusal_record("bad \"x\""), R"({"accepted":false,"message":"bad \"x\""})");
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

// Whatever bytes a scene holds, every string written is strict JSON.
TEST(JsonRecordTest, EveryTruncationAndByteFlipStaysValidJson) {
    // Mixes sequences of two, three and four bytes with a quote, a backslash and control
    // characters, so a cut or a flipped bit can land in each of them.
    const std::string sample = "caf\xC3\xA9 \xF0\x9F\x99\x82 \"q\" \\ \t\n\x01 \xE2\x82\xAC end";
    std::vector<std::string> inputs;
    // Includes cut 0, the empty string, and the full length. The 28 bytes give 29 prefixes, and
    // the flips below add 28 times 8, or 224 inputs.
    for (std::size_t cut = 0; cut <= sample.size(); ++cut) inputs.push_back(sample.substr(0, cut));
    for (std::size_t i = 0; i < sample.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = sample;
            // Flipping bit 7 turns an ASCII byte into a stray high byte, or a byte of a sequence
            // into ASCII.
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            inputs.push_back(std::move(flipped));
        }
    }
    for (const std::string& input : inputs) {
        std::string out;
        append_record_string(out, input);
        // accept parses without throwing and also rejects malformed UTF-8, so an unescaped bad
        // byte fails here.
        EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    }
}

}  // namespace
}  // namespace tovel
