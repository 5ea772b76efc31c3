// Changes laid over a held stage: what they share with it, and every way a
// delta can fail to fit the stage held (the editor then reads it whole).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/usd_editor/records/stage_reply_decoder.hpp"

namespace tovel::editor {
namespace {

std::string node(const std::string& path, const std::string& children, const std::string& type = "Xform") {
  return R"({"path":")" + path + R"(","name":"n","typeName":")" + type +
         R"(","parent":"/","active":true,"badges":[],"children":)" + children + "}";
}

std::string detail(const std::string& path, const std::string& type = "Xform") {
  return R"({"path":")" + path + R"(","name":"n","typeName":")" + type +
         R"(","parent":"/","active":true,"badges":[],"entityPath":"","entityId":1,"components":[],"attributes":[]})";
}

const std::string kBeside = R"("sceneUri":"Scenes/Main.usda","catalog":[],"assets":[],)";

// /A holding /A/B and /A/C, and /E on its own.
StageInspection held() {
  return decode_remote_stage(R"({"revision":3,"stage":{)" + kBeside + R"("rootPrims":[)" +
                             node("/A", "[" + node("/A/B", "[]") + "," + node("/A/C", "[]") + "]") + "," +
                             node("/E", "[]") + R"(],"prims":[)" + detail("/A") + "," + detail("/A/B") + "," +
                             detail("/A/C") + "," + detail("/E") + "]}}")
      .stage;
}

StageDelta delta(const std::string& roots, const std::string& nodes, const std::string& steps) {
  const StageReply reply = decode_stage_reply(R"({"revision":4,"since":3,"stageDelta":{)" + kBeside +
                                              R"("rootPaths":)" + roots + R"(,"nodes":)" + nodes +
                                              R"(,"primSteps":)" + steps + "}}");
  EXPECT_TRUE(reply.delta);
  EXPECT_EQ(reply.envelope.revision, 4u);
  return reply.delta ? *reply.delta : StageDelta{};
}

TEST(StageDelta, GivesTheChangedStageSharingEveryRecordItDidNotChange) {
  const StageInspection base = held();
  // /A/B goes, /A/D comes after /A/C, and /E is retyped.
  const StageInspection made =
      apply_stage_delta(base, delta(R"(["/A","/E"])",
                                    "[" + node("/A", R"(["/A/C","/A/D"])") + "," + node("/A/D", "[]") + "," +
                                        node("/E", "[]", "Scope") + "]",
                                    "[[1,1,[]],[1,1,[" + detail("/A/D") + "," + detail("/E", "Scope") + "]]]"));

  const StageInspection expected =
      decode_remote_stage(R"({"revision":4,"stage":{)" + kBeside + R"("rootPrims":[)" +
                          node("/A", "[" + node("/A/C", "[]") + "," + node("/A/D", "[]") + "]") + "," +
                          node("/E", "[]", "Scope") + R"(],"prims":[)" + detail("/A") + "," + detail("/A/C") + "," +
                          detail("/A/D") + "," + detail("/E", "Scope") + "]}}")
          .stage;
  EXPECT_EQ(made, expected);
  ASSERT_EQ(made.rootPrims.size(), 2u);
  for (const UsdPrimNode& child : made.rootPrims[0].children) EXPECT_EQ(child.children.size(), 0u);
  // What the delta leaves alone is the held record itself.
  EXPECT_EQ(made.rootPrims[0].children.record(0), base.rootPrims[0].children.record(1));
  EXPECT_EQ(made.prims.record(0), base.prims.record(0));
  EXPECT_EQ(made.prims.record(1), base.prims.record(2));
  // Nothing given: the held stage, every record shared.
  const StageInspection same = apply_stage_delta(base, delta(R"(["/A","/E"])", "[]", "[]"));
  EXPECT_EQ(same, base);
  EXPECT_EQ(same.rootPrims.record(0), base.rootPrims.record(0));
  EXPECT_EQ(same.prims.record(3), base.prims.record(3));
}

// A node whose record changed but whose children did not: it is told
// without them, and keeps the held node's children (records shared) with
// any made again below it put back in their places.
TEST(StageDelta, ANodeToldWithItsChildrenAsHeldKeepsThem) {
  const StageInspection base = held();
  const std::string retyped_a =
      R"({"path":"/A","name":"n","typeName":"Scope","parent":"/","active":true,"badges":[],"childrenAsHeld":true})";
  const StageInspection made = apply_stage_delta(
      base, delta(R"(["/A","/E"])", "[" + retyped_a + "," + node("/A/C", "[]", "Cube") + "]", "[]"));
  ASSERT_EQ(made.rootPrims.size(), 2u);
  EXPECT_EQ(made.rootPrims[0].typeName, "Scope");
  ASSERT_EQ(made.rootPrims[0].children.size(), 2u);
  EXPECT_EQ(made.rootPrims[0].children.record(0), base.rootPrims[0].children.record(0));
  EXPECT_EQ(made.rootPrims[0].children[1].path, "/A/C");
  EXPECT_EQ(made.rootPrims[0].children[1].typeName, "Cube");
  EXPECT_EQ(made.rootPrims.record(1), base.rootPrims.record(1));

  // Told so for a node the editor does not hold: refused.
  const std::string new_root =
      R"({"path":"/Z","name":"n","typeName":"Scope","parent":"/","active":true,"badges":[],"childrenAsHeld":true})";
  EXPECT_THROW((void)apply_stage_delta(base, delta(R"(["/A","/E","/Z"])", "[" + new_root + "]", "[]")),
               RecordDecodeError);
}

TEST(StageDelta, ADeltaThatDoesNotFitTheHeldStageIsRefused) {
  const struct {
    const char* name;
    std::string roots;
    std::string nodes;
    std::string steps;
  } cases[] = {
      {"a root neither held nor given", R"(["/A","/Z"])", "[]", "[]"},
      {"a root twice", R"(["/A","/A"])", "[]", "[]"},
      {"a child listed twice", R"(["/A","/E"])", "[" + node("/A", R"(["/A/B","/A/B"])") + "]", "[]"},
      {"a child that is not below its parent", R"(["/A","/E"])", "[" + node("/A", R"(["/E/B"])") + "]", "[]"},
      {"a held node listed under its parent and at the top", R"(["/A","/E","/A/B"])", "[]", "[]"},
      {"a node given twice", R"(["/A","/E"])", "[" + node("/E", "[]") + "," + node("/E", "[]") + "]", "[]"},
      {"a new child neither held nor given", R"(["/A","/E"])", "[" + node("/E", R"(["/E/F"])") + "]", "[]"},
      // A node the server gives is in its tree, so a list names it: one no
      // list places tells of a held stage that is not the server's.
      {"a node given below a held node that does not list it", R"(["/A","/E"])", "[" + node("/A/Z", "[]") + "]",
       "[]"},
      {"a node given below a node the tree does not hold", R"(["/A","/E"])", "[" + node("/Q/Z", "[]") + "]", "[]"},
      {"a root given but not listed", R"(["/A","/E"])", "[" + node("/Z", "[]") + "]", "[]"},
      {"keeping past the held prims", R"(["/A","/E"])", "[]", "[[5,0,[]]]"},
      {"passing over past the held prims", R"(["/A","/E"])", "[]", "[[3,2,[]]]"},
  };
  const StageInspection base = held();
  for (const auto& row : cases) {
    EXPECT_THROW((void)apply_stage_delta(base, delta(row.roots, row.nodes, row.steps)), RecordDecodeError)
        << row.name;
  }
}

// The reply still reads, telling why its changes do not: the editor then
// reads the whole stage, as a newer server's form of them calls for.
TEST(StageDelta, AMalformedDeltaIsToldAsUnread) {
  const std::string good_roots = R"("rootPaths":["/A"],"nodes":[],)";
  for (const char* body : {
           R"("rootPaths":["/A"],"nodes":[],"primSteps":[[1,0]])",
           R"("rootPaths":["/A"],"nodes":[],"primSteps":[[-1,0,[]]])",
           R"("rootPaths":["/A"],"nodes":[],"primSteps":[[1,0,[{"path":"/A"}]]])",
           R"("rootPaths":["/A"],"nodes":[{"path":"/A"}],"primSteps":[])",
           R"("rootPaths":"/A","nodes":[],"primSteps":[])",
           R"("rootPaths":["/A"],"primSteps":[])",
       }) {
    const StageReply reply = decode_stage_reply(R"({"revision":4,"since":3,"stageDelta":{)" + kBeside + body + "}}");
    EXPECT_FALSE(reply.delta) << body;
    EXPECT_TRUE(reply.unreadDelta) << body;
    EXPECT_EQ(reply.envelope.revision, 4u) << body;
  }
  // A delta without the revision it starts from.
  EXPECT_THROW((void)decode_stage_reply(R"({"revision":4,"stageDelta":{)" + kBeside + good_roots +
                                        R"("primSteps":[]}})"),
               RecordDecodeError);
  // The plain decoder takes no delta.
  EXPECT_THROW((void)decode_remote_stage(R"({"revision":4,"since":3,"stageDelta":{)" + kBeside + good_roots +
                                         R"("primSteps":[]}})"),
               RecordDecodeError);
}

}  // namespace
}  // namespace tovel::editor
