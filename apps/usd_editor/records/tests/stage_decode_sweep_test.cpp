// Every prefix and a byte-flip sweep of a stage report: each either decodes
// or throws the record error; nothing else escapes. The streamed decoder
// comes to the same outcome as the whole parse every time.

#include <gtest/gtest.h>

#include <optional>

#include "apps/usd_editor/records/stage_records.hpp"
#include "apps/usd_editor/records/stage_reply_decoder.hpp"
#include "apps/usd_editor/records/tests/stage_fixture.hpp"

namespace tovel::editor {
namespace {

template <class Decode>
std::optional<std::string> decoded_or_none(const std::string& bytes, Decode decode) {
  try {
    return encode_record(decode(bytes));
  } catch (const RecordDecodeError&) {
    return std::nullopt;
  }
}

void decode_or_record_error(const std::string& bytes) {
  const auto whole = decoded_or_none(bytes, [](const std::string& text) {
    return decode_record<RemoteStageResponse>(text);
  });
  const auto streamed = decoded_or_none(bytes, [](const std::string& text) {
    return decode_remote_stage(std::string_view(text));
  });
  EXPECT_EQ(whole, streamed) << bytes;
}

const std::string& envelope() {
  static const std::string text = R"({"revision":18446744073709551615,"stage":)" + testing::kStageReport + "}";
  return text;
}

TEST(StageDecodeSweep, EveryPrefix) {
  const std::string& text = envelope();
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_THROW(decode_record<RemoteStageResponse>(text.substr(0, length)), RecordDecodeError) << length;
    EXPECT_THROW((void)decode_remote_stage(text.substr(0, length)), RecordDecodeError) << length;
  }
  EXPECT_NO_THROW(decode_record<RemoteStageResponse>(text));
  EXPECT_NO_THROW((void)decode_remote_stage(text));
}

TEST(StageDecodeSweep, ByteFlips) {
  const std::string& text = envelope();
  const unsigned char flips[] = {0x01, 0x20, 0x80, 0xff};
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const unsigned char flip : flips) {
      std::string bytes = text;
      bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ flip);
      decode_or_record_error(bytes);
    }
  }
}

TEST(StageDecodeSweep, TypeSwapsAtEveryValue) {
  // Replace each scalar in turn with values of every other JSON type.
  const Json original = Json::parse(envelope());
  std::vector<Json::json_pointer> pointers;
  const Json flat = original.flatten();
  for (auto it = flat.begin(); it != flat.end(); ++it) pointers.emplace_back(it.key());
  const Json replacements[] = {nullptr, true, -1, 1.5, "x", Json::array(), Json::object(), 18446744073709551615ULL};
  for (const auto& pointer : pointers) {
    for (const Json& replacement : replacements) {
      Json changed = original;
      changed[pointer] = replacement;
      decode_or_record_error(changed.dump());
    }
  }
}

}  // namespace
}  // namespace tovel::editor
