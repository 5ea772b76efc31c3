// Decoding and normalising a large stage report against a bare parse of the
// same bytes. Both report MB/s; compare them within one run.

#include <benchmark/benchmark.h>

#include <string>

#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/records/stage_records.hpp"
#include "apps/usd_editor/records/stage_reply_decoder.hpp"

namespace tovel::editor {
namespace {

// 10,000 prims (100 groups of 99 under /World plus the hidden component
// stores), each detail with a component and attributes, and 2,000 assets.
std::string generated_report() {
  OrderedJson report;
  report["sceneUri"] = "Scenes/Main.usda";
  OrderedJson roots = OrderedJson::array();
  OrderedJson prims = OrderedJson::array();
  // Builds one entry of the nested tree. The name is whatever follows the last slash, so
  // "/World/Group3/Prim7" gives "Prim7". The children array starts empty and is written even for
  // leaves; callers append to it afterwards.
  const auto node = [](const std::string& path, const std::string& parent, bool defined) {
    OrderedJson n;
    n["path"] = path;
    n["name"] = path.substr(path.rfind('/') + 1);
    n["typeName"] = "Xform";
    n["parent"] = parent;
    n["active"] = true;
    n["defined"] = defined;
    n["badges"] = OrderedJson::array({"entity"});
    n["children"] = OrderedJson::array();
    return n;
  };
  // Builds the flat counterpart of a tree entry for the same path. It carries the id, components
  // and attributes, but neither "defined" nor "children", which appear only in the tree.
  const auto detail = [](const std::string& path, const std::string& parent, std::uint64_t id) {
    OrderedJson d;
    d["path"] = path;
    d["name"] = path.substr(path.rfind('/') + 1);
    d["typeName"] = "Xform";
    d["parent"] = parent;
    d["active"] = true;
    d["badges"] = OrderedJson::array({"entity"});
    d["entityPath"] = path;
    d["entityId"] = id;
    // Property values are text even for a float ("1.5"), while its min and max are JSON numbers,
    // so both forms occur in every detail.
    d["components"] = OrderedJson::array({OrderedJson{
        {"type", "Mover"},
        {"enabled", true},
        {"properties", OrderedJson::array({OrderedJson{{"name", "speed"}, {"kind", "float"}, {"value", "1.5"}, {"min", 0}, {"max", 10}},
                                           OrderedJson{{"name", "mode"}, {"kind", "enum"}, {"value", "walk"},
                                                       {"options", OrderedJson::array({OrderedJson{{"value", "walk"}, {"label", "Walk"}}})}}})}}});
    d["attributes"] = OrderedJson::array({OrderedJson{{"name", "xformOp:translate"}, {"type", "double3"}, {"value", "(1, 2, 3)"}},
                                          OrderedJson{{"name", "visibility"}, {"type", "token"}, {"value", "inherited"}}});
    return d;
  };
  OrderedJson world = node("/World", "/", true);
  prims.push_back(detail("/World", "/", 1));
  // World holds id 1 and each group then takes 100 consecutive ids: group 0 is 2, its prims are 3
  // to 100 and its store is 101, so group 1 starts at 102. The last id is 10001.
  std::uint64_t id = 2;
  for (int g = 0; g < 100; ++g) {
    const std::string group = "/World/Group" + std::to_string(g);
    OrderedJson group_node = node(group, "/World", true);
    prims.push_back(detail(group, "/World", id++));
    for (int i = 0; i < 98; ++i) {
      const std::string path = group + "/Prim" + std::to_string(i);
      // Every tenth prim, i = 0, 10, up to 90, is marked undefined in the tree: 10 per group,
      // 1,000 in all. Its detail is still written to the flat list.
      group_node["children"].push_back(node(path, group, i % 10 != 0));
      prims.push_back(detail(path, group, id++));
    }
    const std::string store = group + "/TovelComponents";
    group_node["children"].push_back(node(store, group, true));
    prims.push_back(detail(store, group, id++));
    // The move comes after the group's last child is added, because group_node must not be used as
    // a filled node afterwards. World is handed to roots in the same way once all groups are in.
    world["children"].push_back(std::move(group_node));
  }
  roots.push_back(std::move(world));
  report["rootPrims"] = std::move(roots);
  report["prims"] = std::move(prims);
  report["catalog"] = OrderedJson::array();
  OrderedJson assets = OrderedJson::array();
  for (int a = 0; a < 2000; ++a) {
    // The ids start at 2^53 + 1, the first positive integer a double cannot hold exactly, so
    // reading them through a double would change some of them.
    assets.push_back(OrderedJson{{"id", 9007199254740993ULL + static_cast<std::uint64_t>(a)},
                                 {"path", "Materials/M" + std::to_string(a) + ".usda"},
                                 {"name", "M" + std::to_string(a)},
                                 {"kind", "Material"},
                                 {"source", "Materials/M" + std::to_string(a) + ".usda"},
                                 {"baseColor", OrderedJson::array({0.1, 0.2, 0.3, 1.0})},
                                 {"boundsCenter", OrderedJson::array({0, 0, 0})},
                                 {"boundsDimensions", OrderedJson::array({1, 1, 1})}});
  }
  report["assets"] = std::move(assets);
  return report.dump();
}

const std::string& report() {
  // Built once, on the first call, and shared by all three benchmarks. Each fetches it before its
  // timing loop, so generation is not measured.
  static const std::string text = generated_report();
  return text;
}

void BM_BareParse(benchmark::State& state) {
  const std::string& text = report();
  for (auto _ : state) {
    // The parsed tree is destroyed at the end of each pass, so the timing includes freeing it as
    // well as parsing.
    Json json = Json::parse(text);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeAndNormalise(benchmark::State& state) {
  const std::string& text = report();
  for (auto _ : state) {
    StageInspection stage = normalizedAuthoringStage(decode_record<StageInspection>(text));
    benchmark::DoNotOptimize(stage);
  }
  // Counts input bytes, not the size of the decoded records, which keeps the rate comparable with
  // the bare parse.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_StreamDecodeAndNormalise(benchmark::State& state) {
  const std::string& text = report();
  for (auto _ : state) {
    // Differs from BM_DecodeAndNormalise only in the decoding call; the input and the normalising
    // step are the same.
    StageInspection stage = normalizedAuthoringStage(decode_stage_inspection(text));
    benchmark::DoNotOptimize(stage);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamDecodeAndNormalise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndNormalise)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
