// The helpers' lines: reply records, and what each tool line asks of the
// model.

#include <gtest/gtest.h>

#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {
namespace {

using std::chrono::milliseconds;

// An optional list has two distinct states: a missing createdPrims key decodes to no value, while
// "[]" decodes to a value holding an empty list. Encoding keeps the difference by leaving the key
// out when there is no value, so the absent reply comes back as exactly the text it was read from.
TEST(EditClientResponse, AbsentCreatedPrimsDiffersFromEmpty) {
  const auto absent = decode_record<EditClientResponse>(R"({"accepted":true,"revision":7,"message":""})");
  EXPECT_FALSE(absent.createdPrims.has_value());
  const auto empty = decode_record<EditClientResponse>(R"({"accepted":true,"revision":7,"message":"","createdPrims":[]})");
  ASSERT_TRUE(empty.createdPrims.has_value());
  EXPECT_TRUE(empty.createdPrims->empty());
  EXPECT_EQ(encode_record(absent), R"({"accepted":true,"revision":7,"message":""})");
  // The message is required: an empty string is accepted above, but a reply without the key
  // throws.
  EXPECT_THROW(decode_record<EditClientResponse>(R"({"accepted":true,"revision":7})"), RecordDecodeError);
  // For an optional field, an explicit null reads the same as a missing key and is not an error.
  EXPECT_FALSE(decode_record<ToolClientLine>(R"({"type":"selection","color":null})").color.has_value());
}

// Each row feeds one line to reactionToToolLine with "me" as the editor's own client id and checks
// the whole reaction. The function takes raw text, so lines that cannot be decoded are part of its
// normal input: they give an empty reaction instead of an exception.
TEST(ToolLineReaction, TableOfEventTypes) {
  struct Case {
    const char* what;
    const char* line;
    // The revision the editor already holds. Only a higher one raises it: with 3 held, a stage
    // change at 5 gives 5, and one at 2 gives nothing.
    std::uint64_t current;
    std::optional<std::uint64_t> raise;
    // How many prim operations the editor should repeat in its own stage. Another client's two
    // operations give 2, while the editor's own change gives 0 even though it carries one.
    std::size_t mirrored;
    ScheduledRefresh refresh;
    // Goes with the refresh kind: 300 ms for the stage, 40 ms for project metadata, and zero when
    // nothing is scheduled.
    milliseconds delay;
    bool presence;
  };
  // The own stage change still raises 3 to 9 although it mirrors and refreshes nothing. The
  // selection, ack and unknown rows carry revisions of 50 or more and must leave the held one
  // alone, so the event type decides whether a revision counts. A project change refreshes the
  // metadata even when its revision is below the held one.
  const Case cases[] = {
      {"ready", R"({"type":"ready"})", 3, std::nullopt, 0, ScheduledRefresh::projectMetadata, milliseconds(40), false},
      {"selection", R"({"type":"selection","entityPath":"/World/A","revision":99})", 3, std::nullopt, 0,
       ScheduledRefresh::none, milliseconds(0), true},
      {"stage change with only a revision", R"({"type":"stageChanged","revision":5})", 3, 5, 0,
       ScheduledRefresh::stage, milliseconds(300), false},
      {"stage change of another client",
       R"({"type":"stageChanged","revision":2,"sourceClientId":"other","primOperations":[{"kind":"delete","sourcePath":"/A"},{"kind":"add","parentPath":"/","primName":"B"}]})",
       3, std::nullopt, 2, ScheduledRefresh::stage, milliseconds(300), false},
      {"own stage change", R"({"type":"stageChanged","revision":9,"sourceClientId":"me","primOperations":[{"kind":"delete"}]})",
       3, 9, 0, ScheduledRefresh::none, milliseconds(0), false},
      {"project change below the revision", R"({"type":"projectChanged","revision":1})", 3, std::nullopt, 0,
       ScheduledRefresh::projectMetadata, milliseconds(40), false},
      {"project change above the revision", R"({"type":"projectChanged","revision":18446744073709551615})", 3,
       18446744073709551615ULL, 0, ScheduledRefresh::projectMetadata, milliseconds(40), false},
      {"ack", R"({"type":"ack","accepted":true,"revision":50})", 3, std::nullopt, 0, ScheduledRefresh::none,
       milliseconds(0), false},
      {"unknown type", R"({"type":"somethingElse","revision":50})", 3, std::nullopt, 0, ScheduledRefresh::none,
       milliseconds(0), false},
      {"not JSON", "stageChanged 5", 3, std::nullopt, 0, ScheduledRefresh::none, milliseconds(0), false},
      {"no type", R"({"revision":50})", 3, std::nullopt, 0, ScheduledRefresh::none, milliseconds(0), false},
      {"mistyped revision", R"({"type":"stageChanged","revision":-5})", 3, std::nullopt, 0, ScheduledRefresh::none,
       milliseconds(0), false},
  };
  for (const Case& c : cases) {
    const ToolLineReaction reaction = reactionToToolLine(c.line, c.current, "me");
    // These are EXPECT checks labelled with the row's name, so one wrong row is identified and the
    // rest still run.
    EXPECT_EQ(reaction.raiseRevisionTo, c.raise) << c.what;
    EXPECT_EQ(reaction.mirroredOperations.size(), c.mirrored) << c.what;
    EXPECT_EQ(reaction.refresh, c.refresh) << c.what;
    EXPECT_EQ(reaction.refreshDelay, c.delay) << c.what;
    EXPECT_EQ(reaction.updatesRemotePresence, c.presence) << c.what;
  }
}

// Kinds that bring a prim into the stage all map to insert. Matching is exact, so "Delete" with a
// capital is unknown and maps to none, as "rename" does.
TEST(ToolLineReaction, PrimOperationMirrors) {
  const std::pair<const char*, LocalPrimMirror> cases[] = {
      {"delete", LocalPrimMirror::remove},       {"reparent", LocalPrimMirror::move},
      {"add", LocalPrimMirror::insert},          {"duplicate", LocalPrimMirror::insert},
      {"reference", LocalPrimMirror::insert},    {"payload", LocalPrimMirror::insert},
      {"reset", LocalPrimMirror::none},          {"set-instanceable", LocalPrimMirror::none},
      {"rename", LocalPrimMirror::none},         {"Delete", LocalPrimMirror::none},
  };
  for (const auto& [kind, mirror] : cases) {
    // Only the kind is filled in; the other four members stay empty, so the mapping must not
    // depend on them.
    EXPECT_EQ(localPrimMirror(ToolClientPrimOperation{kind, {}, {}, {}, {}}), mirror) << kind;
  }
}

// The stage order (B, A, A) differs from the reply order (A, B), so matching has to go by path and
// not by position. The repeated /World/A must not use up the identity meant for /World/B.
TEST(CreatedPrimIdentities, APathListedTwiceLeavesNoOtherCreatedPrimWithout) {
  StageInspection stage;
  for (const char* path : {"/World/B", "/World/A", "/World/A"}) {
    UsdPrimDetail detail;
    detail.path = path;
    stage.prims.push_back(detail);
  }
  // Returns 2, the number of created prims placed, although the stage holds three prims.
  EXPECT_EQ(applyCreatedPrimIdentities(stage, std::vector<EditClientCreatedPrim>{{"/World/A", 7}, {"/World/B", 8}}), 2u);
  EXPECT_EQ(stage.prims[0].entityId, 8u);
  EXPECT_EQ(stage.prims[0].entityPath, "/World/B");
  // The last prim of the path, the one the prim tables name.
  EXPECT_EQ(stage.prims[2].entityId, 7u);
  EXPECT_EQ(stage.prims[2].entityPath, "/World/A");
}

// Of the four reply entries only the first takes effect: /World/A gets 40, the zero for /World/B
// is skipped, /World/Missing matches no prim, and the second /World/A entry with 41 does not
// replace the first.
TEST(CreatedPrimIdentities, NonZeroIdentifiersGoToPrimsOfTheSamePath) {
  StageInspection stage;
  for (const char* path : {"/World/A", "/World/B", "/World/C"}) {
    UsdPrimDetail detail;
    detail.path = path;
    // Starting from 1 tells an untouched identifier apart from one overwritten with 0.
    detail.entityId = 1;
    stage.prims.push_back(detail);
  }
  const auto reply = decode_record<EditClientResponse>(
      R"({"accepted":true,"revision":2,"message":"","createdPrims":[{"path":"/World/A","entityId":40},{"path":"/World/B","entityId":0},{"path":"/World/Missing","entityId":7},{"path":"/World/A","entityId":41}]})");
  EXPECT_EQ(applyCreatedPrimIdentities(stage, reply.createdPrims), 1u);
  EXPECT_EQ(stage.prims[0].entityId, 40u);
  EXPECT_EQ(stage.prims[0].entityPath, "/World/A");
  EXPECT_EQ(stage.prims[1].entityId, 1u);
  // A skipped entry leaves both members alone: the identifier stays 1 and entityPath is not filled
  // in either.
  EXPECT_EQ(stage.prims[1].entityPath, "");
  EXPECT_EQ(stage.prims[2].entityId, 1u);
  // A reply without the list is valid input and changes nothing.
  EXPECT_EQ(applyCreatedPrimIdentities(stage, std::nullopt), 0u);
}

}  // namespace
}  // namespace tovel::editor
