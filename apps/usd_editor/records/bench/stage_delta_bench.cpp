// The changes a server tells after an edit laid over the stage the editor
// holds, on a stage of 50,500 prims against one of 505 of the same shape
// (/World holding 100 groups, each holding prims): a value edit (one prim's
// record again) and a prim added under a group (its node and record). The
// ratio of the two stages' times is printed as `vs505`.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "apps/usd_editor/records/stage_delta.hpp"

namespace tovel::editor {
namespace {

// A node or a prim record of `path` under `parent`, as the server writes them.
template <class Record>
Record named(const std::string& path, const std::string& parent) {
  Record out;
  out.path = path;
  out.name = path.substr(path.rfind('/') + 1);
  out.typeName = "Xform";
  out.parent = parent;
  out.active = true;
  return out;
}

UsdPrimNode node(const std::string& path, const std::string& parent) { return named<UsdPrimNode>(path, parent); }
UsdPrimDetail detail(const std::string& path, const std::string& parent) { return named<UsdPrimDetail>(path, parent); }

// /World, 100 groups of `per_group` prims each, in the server's pre-order.
StageInspection held_stage(int per_group) {
  StageInspection stage;
  UsdPrimNode world = node("/World", "/");
  stage.prims.push_back(detail("/World", "/"));
  for (int g = 0; g < 100; ++g) {
    const std::string group = "/World/Group" + std::to_string(g);
    UsdPrimNode group_node = node(group, "/World");
    stage.prims.push_back(detail(group, "/World"));
    for (int i = 0; i < per_group; ++i) {
      const std::string path = group + "/Prim" + std::to_string(i);
      group_node.children.push_back(node(path, group));
      stage.prims.push_back(detail(path, group));
    }
    world.children.push_back(std::move(group_node));
  }
  stage.rootPrims.push_back(std::move(world));
  return stage;
}

// One prim's record told again: the prims before it kept, its own dropped
// and put anew.
StageDelta value_edit(const StageInspection& held, int per_group) {
  StageDelta delta;
  delta.rootPaths = {"/World"};
  const std::size_t at = 1 + 50 * static_cast<std::size_t>(per_group + 1) + 1;
  UsdPrimDetail changed = held.prims[at];
  changed.typeName = "Scope";
  delta.primSteps.push_back({at, 1, {changed}});
  return delta;
}

// A prim added last under group 50: the group's node with its children, the
// new node, and its record after the group's last prim.
StageDelta added_prim(int per_group) {
  StageDelta delta;
  delta.rootPaths = {"/World"};
  const std::string group = "/World/Group50";
  StageDelta::Node group_node{node(group, "/World"), {}};
  for (int i = 0; i < per_group; ++i) group_node.children.push_back(group + "/Prim" + std::to_string(i));
  group_node.children.push_back(group + "/Added");
  delta.nodes.push_back(std::move(group_node));
  delta.nodes.push_back({node(group + "/Added", group), {}});
  const std::size_t after = 1 + 51 * static_cast<std::size_t>(per_group + 1);
  delta.primSteps.push_back({after, 0, {detail(group + "/Added", group)}});
  return delta;
}

template <class MakeDelta>
double apply_seconds(int per_group, int rounds, MakeDelta make_delta) {
  const StageInspection held = held_stage(per_group);
  const StageDelta delta = make_delta(held, per_group);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    StageInspection made = apply_stage_delta(held, delta);
    benchmark::DoNotOptimize(made);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / rounds;
}

template <class MakeDelta>
void compare_stages(benchmark::State& state, MakeDelta make_delta) {
  for (auto _ : state) {
    const double small = apply_seconds(4, 400, make_delta);
    const double large = apply_seconds(504, 40, make_delta);
    state.SetIterationTime(large);
    state.counters["small_ms"] = small * 1000.0;
    state.counters["large_ms"] = large * 1000.0;
    state.counters["vs505"] = large / small;
  }
}

void BM_DeltaAfterAValueEdit(benchmark::State& state) {
  compare_stages(state, [](const StageInspection& held, int per_group) { return value_edit(held, per_group); });
}
BENCHMARK(BM_DeltaAfterAValueEdit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DeltaAfterAnAdd(benchmark::State& state) {
  compare_stages(state, [](const StageInspection&, int per_group) { return added_prim(per_group); });
}
BENCHMARK(BM_DeltaAfterAnAdd)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
