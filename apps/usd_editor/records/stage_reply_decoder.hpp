#pragma once

// Decodes a stage report (StageInspection) or a stage envelope
// (RemoteStageResponse) as its text is read, into the records that
// decode_record gives for the same text, without ever holding the whole
// parsed document: the prim tree is built node by node straight from the
// parser's events, and each flat prim detail is parsed on its own and
// decoded before the next one is read. A stage of 50,000 prims is close to
// 100 MB of JSON, and as one parsed document it costs several times that in
// memory and seconds to build and to free.
//
// The same text gives the same records or a failure either way; a repeated
// key keeps its last value, as in a whole parse. Failures throw
// RecordDecodeError ("not valid JSON" for text that is not strict JSON,
// truncated text included), and nothing partial is handed out.

#include <istream>
#include <string_view>

#include <optional>

#include "apps/usd_editor/records/record_decode_error.hpp"
#include "apps/usd_editor/records/stage_delta.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

[[nodiscard]] RemoteStageResponse decode_remote_stage(std::istream& text);

// A reply to "/api/stage": a stage envelope, or one whose "stageDelta"
// tells the stage as changes since "since" (then `envelope.stage` is empty
// and `delta` holds them; see stage_delta.hpp). Changes this editor cannot
// read (told in a form of a newer server) leave `delta` empty and say why
// in `unreadDelta`: the client then asks for the whole stage, as it does
// for changes that do not fit the stage it holds.
struct StageReply {
  RemoteStageResponse envelope;
  std::optional<StageDelta> delta;
  std::optional<RecordDecodeError> unreadDelta;
};
[[nodiscard]] StageReply decode_stage_reply(std::istream& text);
[[nodiscard]] StageReply decode_stage_reply(std::string_view text);
[[nodiscard]] RemoteStageResponse decode_remote_stage(std::string_view text);
[[nodiscard]] StageInspection decode_stage_inspection(std::istream& text);
[[nodiscard]] StageInspection decode_stage_inspection(std::string_view text);

}  // namespace tovel::editor
