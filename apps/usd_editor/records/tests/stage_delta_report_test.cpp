// The stage told as changes, made by the server's report from the one
// before and read by the editor's own delta reader: over random edits of a
// scene of several runs of report pieces (prims added, deleted, renamed,
// moved between groups, duplicated, given values, and edits of the prims at
// the edges of the runs; now and then the root layer's metadata, which reads
// whole), the report made from the changes is the whole report, byte for
// byte, and the changes laid over the stage held give the whole stage. The
// same over the Layers pane's edits beside a /World of hundreds of
// children: layers added, written, given texts, moved, merged down and
// removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/usd_editor/records/stage_reply_decoder.hpp"
#include "apps/usd_editor/records/tests/same_stage.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_store/tests/operation_builders.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"
#include "project/tests/temp_folder.hpp"
#include "tools/usd_inspector/inspector/stage_report.hpp"
#include "tools/usd_inspector/inspector/stage_report_parts.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kGroups = 4;
constexpr int kEntitiesPerGroup = 300;

// Entity E<e> with two components, its lines indented by `indent`.
std::string entity_text(int e, const std::string& indent) {
  const std::string lines[] = {
      "def Xform \"E" + std::to_string(e) + "\"",
      "{",
      "    custom bool tovel:entity = true",
      "    double3 xformOp:translate = (" + std::to_string(e) + ", 0, 0)",
      "    uniform token[] xformOpOrder = [\"xformOp:translate\"]",
      "    def \"TovelComponents\"",
      "    {",
      "        def \"RenderShape\" { custom token tovel:shape = \"cube\" }",
      "        def \"Transform\" {}",
      "    }",
      "}",
  };
  std::string text;
  for (const std::string& line : lines) text += indent + line + "\n";
  return text;
}

// /World/G<g>/E<e>: entities in groups under /World.
std::string group_scene_text() {
  std::string text = "#usda 1.0\ndef Xform \"World\"\n{\n";
  for (int g = 0; g < kGroups; ++g) {
    text += "    def Xform \"G" + std::to_string(g) + "\"\n    {\n";
    for (int e = 0; e < kEntitiesPerGroup; ++e) text += entity_text(e, "        ");
    text += "    }\n";
  }
  return text + "}\n";
}

// The report of `scene`, made from `base` where it is given.
std::shared_ptr<const StageReportParts> report_of(const std::string& scene, StageReportBase* base) {
  std::ostringstream err;
  PhaseTimer timer(false, err);
  return stage_report_parts(StageReportInput{scene, "", true, false, OverrideDefaults::left_out}, timer, err, base);
}

class StageDeltaReport : public test::TempFolderTest {
 protected:
  void SetUp() override {
    test::TempFolderTest::SetUp();
    scene_ = (root_ / "scene.usda").string();
    std::ofstream(scene_) << group_scene_text();
    layer_ = store_.preferred_edit_layer_identifier(scene_);
    base_ = make_stage_report_base();
    for (int g = 0; g < kGroups; ++g) {
      groups_.push_back("/World/G" + std::to_string(g));
      for (int e = 0; e < kEntitiesPerGroup; ++e) leaves_.push_back(groups_.back() + "/E" + std::to_string(e));
    }
  }

  std::shared_ptr<const StageReportParts> report(StageReportBase* base) { return report_of(scene_, base); }

  bool prim(PrimOperation::Kind kind, std::string source, std::string parent, std::string name,
            std::string primitive = "") {
    return store_.apply_prim_operation(
        scene_, test::prim_op(kind, std::move(source), std::move(parent), std::move(name), std::move(primitive)),
        layer_);
  }

  bool translate(const std::string& entity, double x) {
    return store_.apply_component_operation(
        scene_,
        test::component_op(ComponentOperation::Kind::SetProperty, "Transform", "translation", {x, 1, 0}, {}, false,
                           entity),
        layer_);
  }

  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  std::size_t index_of(const std::vector<std::string>& from) {
    return static_cast<std::size_t>(pick(static_cast<int>(from.size())));
  }

  // One random edit, described; it must be accepted.
  std::string edit(const StageReportParts& held) {
    const std::string name = std::to_string(++made_);
    const int kind = pick(leaves_.empty() ? 2 : 8);
    switch (kind) {
      case 0: {
        const std::string parent = groups_[index_of(groups_)];
        EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", parent, "Cube" + name, "cube"));
        leaves_.push_back(parent + "/Cube" + name);
        return "add " + leaves_.back();
      }
      case 1:
        EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World", "Group" + name, "xform"));
        groups_.push_back("/World/Group" + name);
        return "add the group " + groups_.back();
      case 2: {
        const std::size_t at = index_of(leaves_);
        const std::string path = leaves_[at];
        leaves_.erase(leaves_.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_TRUE(prim(PrimOperation::Kind::Delete, path, "/", "_")) << path;
        return "delete " + path;
      }
      case 3: {
        // Moved to another group, or renamed in its own.
        const std::size_t at = index_of(leaves_);
        const std::string from = leaves_[at];
        const std::string parent =
            pick(2) == 0 ? from.substr(0, from.rfind('/')) : groups_[index_of(groups_)];
        leaves_[at] = parent + "/Moved" + name;
        EXPECT_TRUE(prim(PrimOperation::Kind::Reparent, from, parent, "Moved" + name)) << from;
        return "move " + from + " to " + leaves_[at];
      }
      case 4: {
        const std::string from = leaves_[index_of(leaves_)];
        const std::string parent = groups_[index_of(groups_)];
        EXPECT_TRUE(prim(PrimOperation::Kind::Duplicate, from, parent, "Copy" + name)) << from;
        leaves_.push_back(parent + "/Copy" + name);
        return "duplicate " + from + " as " + leaves_.back();
      }
      case 5: {
        // The prim whose piece stands at the edge of a run of the report
        // held: the first or last of one (runs of 256 when made whole).
        const std::size_t runs = held.nodes.size() / 256;
        if (runs == 0) return "no run edge";
        const std::size_t edge = (1 + static_cast<std::size_t>(pick(static_cast<int>(runs)))) * 256;
        const std::size_t at = std::min(edge - static_cast<std::size_t>(pick(2)), held.nodes.size() - 1);
        std::string path = held.nodes[at].path;
        // Its entity: a group's child.
        for (const std::string& group : groups_) {
          if (!path.starts_with(group + "/")) continue;
          const std::size_t end = path.find('/', group.size() + 1);
          path = path.substr(0, end);
        }
        if (std::find(leaves_.begin(), leaves_.end(), path) == leaves_.end()) return "no entity at " + path;
        EXPECT_TRUE(translate(path, pick(9))) << path;
        return "translate " + path + " at a run's edge";
      }
      default: {
        const std::string target = leaves_[index_of(leaves_)];
        EXPECT_TRUE(translate(target, pick(9))) << target;
        return "translate " + target;
      }
    }
  }

  std::string scene_;
  std::string layer_;
  UsdStageStore store_;
  std::shared_ptr<StageReportBase> base_;
  std::mt19937 random_{20270102};
  std::vector<std::string> groups_;
  std::vector<std::string> leaves_;
  int made_ = 0;
};

std::string delta_reply(std::uint64_t revision, std::uint64_t since, const std::string& delta) {
  return "{\"revision\":" + std::to_string(revision) + ",\"since\":" + std::to_string(since) +
         ",\"stageDelta\":" + delta + "}";
}

// The reports a client may hold, the last three as the server keeps them:
// each new one must be the whole report byte for byte, and the changes
// from each held one laid over the stage decoded from it must give the
// whole stage.
class HeldReports {
 public:
  explicit HeldReports(std::shared_ptr<const StageReportParts> first) {
    held_[1] = Held{first, decode_stage_inspection(stage_report_text(*first))};
  }

  const StageReportParts& last() const { return *held_.rbegin()->second.parts; }

  // `now`, the report made from the changes, against `whole`, read whole.
  void expect_whole(std::uint64_t revision, const std::shared_ptr<const StageReportParts>& now,
                    const std::shared_ptr<const StageReportParts>& whole, const std::string& context) {
    ASSERT_TRUE(now) << context;
    ASSERT_TRUE(whole) << context;
    const std::string text = stage_report_text(*now);
    ASSERT_EQ(text, stage_report_text(*whole)) << context;
    const StageInspection expected = decode_stage_inspection(text);
    // Told in both forms: with nodes whose children did not change told as
    // held (what this editor asks for), and every node naming its children.
    for (std::uint64_t since : {revision - 1, revision > 2 ? revision - 2 : revision - 1}) {
      const Held& from = held_.at(since);
      for (const bool as_held : {true, false}) {
        const StageReply reply =
            decode_stage_reply(delta_reply(revision, since, stage_report_delta(*from.parts, *now, as_held)));
        ASSERT_TRUE(reply.delta) << context;
        ASSERT_TRUE(testing::same_stage(apply_stage_delta(from.stage, *reply.delta), expected))
            << context << "told since " << since << (as_held ? " with children as held" : " with every list");
      }
    }
    held_[revision] = Held{now, expected};
    if (held_.size() > 3) held_.erase(held_.begin());
  }

 private:
  struct Held {
    std::shared_ptr<const StageReportParts> parts;
    StageInspection stage;
  };
  std::map<std::uint64_t, Held> held_;
};

TEST_F(StageDeltaReport, ChangesFromTheReportBeforeLaidOverTheHeldStageGiveTheWholeStage) {
  const std::shared_ptr<const StageReportParts> first = report(base_.get());
  ASSERT_TRUE(first);
  ASSERT_GT(first->nodes.size(), 4u * 256u) << "the scene is to span several runs";
  HeldReports held(first);
  int told = 0;
  constexpr int kRounds = 60;
  for (std::uint64_t revision = 2; revision < 2 + kRounds; ++revision) {
    std::string lines;
    const int count = 1 + pick(3);
    for (int i = 0; i < count; ++i) lines += edit(held.last()) + "\n";
    if (revision % 10 == 0) {
      // Only a whole read tells the root layer's metadata: the reports
      // after it are made from that one, and told from the two before.
      const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(scene_);
      ASSERT_TRUE(root);
      root->SetField(usd::SdfPath::AbsoluteRootPath(), usd::TfToken("documentation"),
                     usd::VtValue("Revision " + std::to_string(revision)));
      lines += "the root layer documented\n";
    }
    const std::string context = "revision " + std::to_string(revision) + " after:\n" + lines;
    const std::shared_ptr<const StageReportParts> now = report(base_.get());
    told += stage_report_made_from_changes(*base_) ? 1 : 0;
    if (revision % 10 == 0) {
      EXPECT_FALSE(stage_report_made_from_changes(*base_)) << context;
    }
    held.expect_whole(revision, now, report(nullptr), context);
    if (HasFatalFailure()) return;
  }
  // A report read whole would pass the comparisons without showing the
  // pieces taken over.
  EXPECT_GT(told, kRounds * 3 / 4);
}

constexpr int kWide = 800;

// /World/E<e>: entities straight below /World, as a large scene has them,
// so that /World's list of children spans several runs of report pieces.
std::string wide_scene_text() {
  std::string text = "#usda 1.0\ndef Xform \"World\"\n{\n";
  for (int e = 0; e < kWide; ++e) text += entity_text(e, "    ");
  return text + "}\n";
}

// The Layers pane's edits on a scene whose /World has hundreds of children:
// each layer's first opinion opens an over of /World there, which lists
// /World's children again; the report keeps its list where the stage says
// it came out as it was, and must list it again where the edit added,
// removed, renamed or reordered a child in the same stroke, or a layer
// muted, unmuted, removed or merged down took one away or placed it.
class StageLayerDeltaReport : public test::TempFolderTest {
 protected:
  void SetUp() override {
    test::TempFolderTest::SetUp();
    scene_ = (root_ / "scene.usda").string();
    std::ofstream(scene_) << wide_scene_text();
    base_ = make_stage_report_base();
    for (int e = 0; e < kWide; ++e) children_.push_back("E" + std::to_string(e));
  }

  std::shared_ptr<const StageReportParts> report(StageReportBase* base) { return report_of(scene_, base); }

  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  const std::string& any_child() { return children_[static_cast<std::size_t>(pick(int(children_.size())))]; }
  const std::string& any_layer() { return layers_[static_cast<std::size_t>(pick(int(layers_.size())))]; }

  bool layer_operation(LayerOperation::Kind kind, const std::string& identifier, const std::string& name = "") {
    LayerOperation operation;
    operation.kind = kind;
    operation.identifier = identifier;
    operation.name = name;
    // The first layer moves the root's prims into a base layer first.
    operation.move_root_content_to_base_layer = true;
    return store_.apply_layer_operation(scene_, operation);
  }

  // A layer added empty, listed strongest.
  std::string add_layer() {
    const std::string name = "Paint" + std::to_string(++made_);
    EXPECT_TRUE(layer_operation(LayerOperation::Kind::Add, "", name));
    const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(scene_);
    EXPECT_TRUE(root && !root->GetSubLayerPaths().empty());
    if (!root || root->GetSubLayerPaths().empty()) return {};
    layers_.push_back((root_ / root->GetSubLayerPaths().front()).lexically_normal().string());
    return "add the layer " + layers_.back();
  }

  // A muted layer unmuted, or one muted: it leaves the stack as a removed
  // one does, and comes back.
  std::string mute(const std::string& layer) {
    LayerOperation mute;
    mute.kind = LayerOperation::Kind::Mute;
    mute.identifier = layer;
    mute.muted = !muted_.contains(layer);
    EXPECT_TRUE(store_.apply_layer_operation(scene_, mute)) << layer;
    if (mute.muted) {
      muted_.insert(layer);
    } else {
      muted_.erase(layer);
    }
    return (mute.muted ? "mute " : "unmute ") + layer;
  }

  // One random layer edit, described; it must be accepted. A muted layer
  // takes no edit: it is unmuted instead.
  std::string edit() {
    if (layers_.empty()) return add_layer();
    const std::string layer = any_layer();
    const std::string name = std::to_string(++made_);
    const int kind = pick(13);
    if (muted_.contains(layer) && kind != 0) return mute(layer);
    switch (kind) {
      case 0: return add_layer();
      case 10: return mute(layer);
      case 11: {
        // Renamed in the layer; refused where the layer cannot.
        const std::string entity = "/World/" + any_child();
        const bool renamed = store_.apply_prim_operation(
            scene_, test::prim_op(PrimOperation::Kind::Reparent, entity, "/World", "Renamed" + name), layer);
        if (renamed) {
          std::erase(children_, entity.substr(7));
          children_.push_back("Renamed" + name);
        }
        return "rename " + entity + " to Renamed" + name + " in " + layer + (renamed ? "" : " (refused)");
      }
      case 12: {
        // A text naming two children, each defined or overed, the second
        // first (another order than the base layer's, often), one of them
        // given a child of its own.
        const std::string first = any_child();
        const std::string second = any_child();
        const auto spec = [&](const std::string& child, const std::string& inner) {
          return std::string("    ") + (pick(2) == 0 ? "def Xform" : "over") + " \"" + child + "\"\n    {\n" + inner +
                 "    }\n";
        };
        std::string body = spec(second, pick(2) == 0 ? "        def Xform \"Inner" + name + "\" {}\n" : "");
        if (first != second) body += spec(first, "");
        const std::string text = "#usda 1.0\nover \"World\"\n{\n" + body + "}\n";
        EXPECT_TRUE(store_.import_layer_text(scene_, layer, text)) << text;
        return "give " + layer + " the text\n" + text;
      }
      case 9: {
        // Below the base layer, a layer's overs name /World's children
        // first, in its own order (see the texts below); at either end of
        // the stack a move is refused.
        LayerOperation move;
        move.kind = LayerOperation::Kind::Move;
        move.identifier = layer;
        move.direction = pick(2) == 0 ? "up" : "down";
        return "move " + layer + " " + move.direction + (store_.apply_layer_operation(scene_, move) ? "" : " (refused)");
      }
      case 1: {
        // Its first opinion below /World opens an over of /World there; an
        // entity another layer deactivated or deleted is refused.
        const std::string entity = "/World/" + any_child();
        const bool moved = store_.apply_component_operation(
            scene_,
            test::component_op(ComponentOperation::Kind::SetProperty, "Transform", "translation",
                               {double(pick(9)), 1, 0}, {}, false, entity),
            layer);
        return "translate " + entity + " in " + layer + (moved ? "" : " (refused)");
      }
      case 2: {
        // A child added in the same edit as the layer's over of /World.
        EXPECT_TRUE(store_.apply_prim_operation(
            scene_, test::prim_op(PrimOperation::Kind::Add, "", "/World", "Added" + name, "cube"), layer));
        children_.push_back("Added" + name);
        return "add /World/Added" + name + " in " + layer;
      }
      case 3:
      case 4: {
        // A text that overs /World: it reorders two children, adds one, or
        // deactivates one, beside an entity it moves, after an over of
        // another that it names first. The moved one is not the first: a
        // text that overs one child twice is refused.
        const std::string first = any_child();
        std::string second = any_child();
        while (second == first && children_.size() > 1) second = any_child();
        std::string moved = any_child();
        while (moved == first && children_.size() > 1) moved = any_child();
        std::string body = second == moved ? "" : "    over \"" + second + "\"\n    {\n    }\n";
        body += "    over \"" + moved + "\"\n    {\n        double3 xformOp:translate = (" + std::to_string(pick(9)) +
                ", 2, 1)\n    }\n";
        std::string what;
        switch (pick(3)) {
          case 0:
            body += "    reorder nameChildren = [\"" + second + "\", \"" + first + "\"]\n";
            what = "reorders " + second + " before " + first;
            break;
          case 1:
            body += "    def Xform \"Text" + name + "\"\n    {\n    }\n";
            children_.push_back("Text" + name);
            what = "defines Text" + name;
            break;
          default:
            body += "    over \"" + first + "\" (\n        active = false\n    )\n    {\n    }\n";
            what = "deactivates " + first;
            break;
        }
        const std::string text = "#usda 1.0\nover \"World\"\n{\n" + body + "}\n";
        EXPECT_TRUE(store_.import_layer_text(scene_, layer, text)) << text;
        return "give " + layer + " a text that moves " + moved + " and " + what;
      }
      case 5:
      case 6: {
        // Its opinions land in the layer below; the weakest is refused.
        if (!layer_operation(LayerOperation::Kind::MergeDown, layer)) return "merge " + layer + " down (refused)";
        std::erase(layers_, layer);
        muted_.erase(layer);
        return "merge " + layer + " down";
      }
      case 7: {
        EXPECT_TRUE(layer_operation(LayerOperation::Kind::Remove, layer)) << layer;
        std::erase(layers_, layer);
        muted_.erase(layer);
        return "remove " + layer;
      }
      default: {
        // Refused where the layer cannot take the prim away.
        const std::string entity = "/World/" + any_child();
        const bool deleted = store_.apply_prim_operation(
            scene_, test::prim_op(PrimOperation::Kind::Delete, entity, "/", "_"), layer);
        if (deleted && children_.size() > 1) std::erase(children_, entity.substr(7));
        return "delete " + entity + " in " + layer + (deleted ? "" : " (refused)");
      }
    }
  }

  std::string scene_;
  UsdStageStore store_;
  std::shared_ptr<StageReportBase> base_;
  std::mt19937 random_{20270106};
  std::vector<std::string> children_;  // /World's, as names (some may be hidden)
  std::vector<std::string> layers_;
  std::set<std::string> muted_;
  int made_ = 0;
};

TEST_F(StageLayerDeltaReport, LayerEditsBesideAWideWorldAreToldAsTheWholeStage) {
  const std::shared_ptr<const StageReportParts> first = report(base_.get());
  ASSERT_TRUE(first);
  ASSERT_GT(first->nodes.size(), 3u * 256u) << "/World's children are to span several runs";
  HeldReports held(first);
  int told = 0;
  constexpr int kRounds = 60;
  for (std::uint64_t revision = 2; revision < 2 + kRounds; ++revision) {
    std::string lines;
    const int count = 1 + pick(2);
    for (int i = 0; i < count; ++i) lines += edit() + "\n";
    const std::string context = "revision " + std::to_string(revision) + " after:\n" + lines;
    const std::shared_ptr<const StageReportParts> now = report(base_.get());
    told += stage_report_made_from_changes(*base_) ? 1 : 0;
    held.expect_whole(revision, now, report(nullptr), context);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(told, kRounds / 2);
}

}  // namespace
}  // namespace tovel::editor
