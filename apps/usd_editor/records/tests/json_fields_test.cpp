// Strict integers, strict JSON text and the error's key path.

#include <gtest/gtest.h>

#include <limits>

#include "apps/usd_editor/records/helper_lines.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/profile_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {
namespace {

// The id is pasted in as a raw JSON token, so a caller can pass a fraction or a quoted string. Key
// order and spacing match what encode_record writes, which lets the text be compared after a round
// trip.
std::string created_prim(std::string_view id) { return R"({"path":"/A","entityId":)" + std::string(id) + "}"; }

// What counts is how the number is written, not its value: 1.0 and 1E0 are whole numbers but are
// refused because they are spelled as reals. The accepted range runs from 0 to
// 18446744073709551615, and nothing wraps or rounds at either end.
TEST(StrictIntegers, UnsignedIdentifiersAndRevisions) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;  // none: must fail
  };
  const Case cases[] = {
      {"0", 0},
      {"9007199254740993", 9007199254740993ULL},  // 2^53 + 1: not representable as a double
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},  // one past the maximum
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"1E0", std::nullopt},
      {"\"7\"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = created_prim(c.text);
    if (c.value) {
      const auto prim = decode_record<EditClientCreatedPrim>(text);
      EXPECT_EQ(prim.entityId, *c.value) << c.text;
      // Written back byte for byte, never through a double.
      EXPECT_EQ(encode_record(prim), text) << c.text;
    } else {
      try {
        (void)decode_record<EditClientCreatedPrim>(text);
        // ADD_FAILURE records that nothing was thrown and lets the remaining rows run, where FAIL
        // would leave the test.
        ADD_FAILURE() << c.text;
      } catch (const RecordDecodeError& error) {
        // The error names the key that failed, so a refusal for some other reason would not pass.
        EXPECT_EQ(error.path(), "entityId") << c.text;
      }
    }
  }
}

TEST(StrictIntegers, SignedFieldsAndReals) {
  // The other keys are all valid, so depth alone decides whether the record decodes.
  const auto layer = [](std::string_view depth) {
    return R"({"identifier":"i","name":"n","path":"p","root":true,"muted":false,"writable":true,"depth":)" +
           std::string(depth) + "}";
  };
  EXPECT_EQ(decode_record<UsdLayerInfo>(layer("-9223372036854775808")).depth,
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(decode_record<UsdLayerInfo>(layer("9223372036854775807")).depth,
            std::numeric_limits<std::int64_t>::max());
  // The first is one past the signed maximum; the others are refused for their spelling, even 2.0
  // and 1e2, which are whole.
  for (const char* bad : {"9223372036854775808", "2.5", "2.0", "1e2"}) {
    EXPECT_THROW(decode_record<UsdLayerInfo>(layer(bad)), RecordDecodeError) << bad;
  }
  // Real fields take integers and exponents.
  const auto property = [](std::string_view step) {
    return R"({"name":"n","kind":"float","value":"1","step":)" + std::string(step) + "}";
  };
  EXPECT_EQ(decode_record<ComponentProperty>(property("2")).step, 2.0);
  EXPECT_EQ(decode_record<ComponentProperty>(property("1e-1")).step, 0.1);
  // This is 2^64, refused above as an identifier. As a power of two it is exact in a double, so
  // comparing with equality is sound.
  EXPECT_EQ(decode_record<ComponentProperty>(property("18446744073709551616")).step, 18446744073709551616.0);
  // Real fields are lenient about number spelling only: a quoted number is still a string.
  EXPECT_THROW(decode_record<ComponentProperty>(property("\"2\"")), RecordDecodeError);
}

// Each row breaks one rule around an otherwise plausible record. The last is valid JSON holding a
// valid record, but a record must be the outermost object.
TEST(StrictJson, TextThatIsNotStrictJsonFails) {
  const char* cases[] = {
      "",
      "{",
      R"({"path":"/A","entityId":1} trailing)",
      R"({"path":"/A","entityId":1} // note)",
      "{\"path\":\"/A\x01\",\"entityId\":1}",          // raw control byte in a string
      "{\"path\":\"/A\xff\",\"entityId\":1}",          // invalid UTF-8
      "{\"path\":\"/A\xc0\xaf\",\"entityId\":1}",      // overlong encoding
      R"({"path":"/A","entityId":NaN})",
      R"({'path':'/A','entityId':1})",
      R"([{"path":"/A","entityId":1}])",               // not an object
  };
  for (const char* text : cases) {
    EXPECT_THROW(decode_record<EditClientCreatedPrim>(text), RecordDecodeError) << text;
  }
  // White space around the object, as a line reader leaves it, is fine.
  EXPECT_NO_THROW(decode_record<EditClientCreatedPrim>(" {\"path\":\"/\u00e9\",\"entityId\":1}\n"));
}

// The error text is the key path, a colon and the problem. Both parts can also be read separately,
// through path() and problem().
TEST(StrictJson, ErrorTextNamesPathAndProblem) {
  try {
    (void)decode_record<UserProfileSummary>(R"({"id":"u"})");
    // FAIL returns from the test, so reaching it means that decoding did not throw.
    FAIL();
  } catch (const RecordDecodeError& error) {
    EXPECT_STREQ(error.what(), "color: missing");
    EXPECT_EQ(error.problem(), "missing");
  }
  try {
    (void)decode_record<EditClientResponse>(R"({"accepted":true,"revision":1,"message":"","createdPrims":[{"path":"/A","entityId":1},{"path":"/B","entityId":1.5}]})");
    FAIL();
  } catch (const RecordDecodeError& error) {
    // List positions count from zero: the first entry is fine, and the 1.5 in the second is
    // reported under createdPrims[1].
    EXPECT_STREQ(error.what(), "createdPrims[1].entityId: not an unsigned 64-bit integer");
  }
  // The library's one error type is a runtime_error.
  EXPECT_THROW(decode_record<UserProfileSummary>("{}"), std::runtime_error);
}

}  // namespace
}  // namespace tovel::editor
