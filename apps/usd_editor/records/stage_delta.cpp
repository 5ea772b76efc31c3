#include "apps/usd_editor/records/stage_delta.hpp"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tovel::editor {
namespace {

using json_fields::ObjectReader;

// The path of a prim's parent: "/" for a root prim.
std::string_view parent_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::size_t step_count(const Json& value, const char* what) {
  if (!value.is_number_unsigned()) throw RecordDecodeError(what, "not a count");
  return value.get<std::size_t>();
}

StageDelta::Node decode_node(const Json& json) {
  if (!json.is_object()) throw RecordDecodeError("", "not an object");
  const ObjectReader in(json);
  StageDelta::Node out;
  read_prim_node_fields(in, out.node);
  in.required("children", out.children);
  return out;
}

StageDelta::Step decode_step(const Json& json) {
  if (!json.is_array() || json.size() != 3) throw RecordDecodeError("", "not a [keep, drop, records] step");
  StageDelta::Step out;
  out.keep = step_count(json[0], "keep");
  out.drop = step_count(json[1], "drop");
  try {
    json_fields::read_value(json[2], out.put);
  } catch (const RecordDecodeError& error) {
    throw error.inside_index(2);
  }
  return out;
}

template <class Element, class Decode>
std::vector<Element> decode_list(const ObjectReader& in, const char* key, Decode decode) {
  const Json& list = in.member(key);
  if (!list.is_array()) throw RecordDecodeError(key, "not an array");
  std::vector<Element> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      out.push_back(decode(list[i]));
    } catch (const RecordDecodeError& error) {
      throw error.inside_index(i).inside_key(key);
    }
  }
  return out;
}

RecordDecodeError misfit(std::string problem) { return RecordDecodeError("stageDelta", std::move(problem)); }

// The held tree by path: each node's record, to share.
std::unordered_map<std::string_view, SharedList<UsdPrimNode>::Record> held_nodes(
    const SharedList<UsdPrimNode>& roots) {
  std::unordered_map<std::string_view, SharedList<UsdPrimNode>::Record> held;
  std::vector<const SharedList<UsdPrimNode>*> lists{&roots};
  while (!lists.empty()) {
    const SharedList<UsdPrimNode>* list = lists.back();
    lists.pop_back();
    for (std::size_t i = 0; i < list->size(); ++i) {
      const SharedList<UsdPrimNode>::Record& record = list->record(i);
      held.emplace(record->path, record);
      lists.push_back(&record->children);
    }
  }
  return held;
}

SharedList<UsdPrimNode> apply_tree(const SharedList<UsdPrimNode>& base, const StageDelta& delta) {
  const auto held = held_nodes(base);
  std::unordered_map<std::string_view, const StageDelta::Node*> given;
  // The given nodes and every node above one: these are made anew, every
  // other node is the held one with all below it.
  std::unordered_set<std::string_view> remade;
  for (const StageDelta::Node& node : delta.nodes) {
    // Deeper than any tree is taken: refused before its ancestors are
    // marked, a walk that grows with the path's depth times its length.
    const auto depth = static_cast<std::size_t>(std::count(node.node.path.begin(), node.node.path.end(), '/'));
    if (depth > kMaxPrimTreeDepth) {
      throw misfit("prim tree deeper than " + std::to_string(kMaxPrimTreeDepth) + " levels");
    }
    if (!given.emplace(node.node.path, &node).second) throw misfit("the node " + node.node.path + " is given twice");
    for (std::string_view path = node.node.path; path != "/" && remade.insert(path).second;) {
      path = parent_path(path);
    }
  }

  struct Frame {
    UsdPrimNode node;
    const std::vector<std::string>* children = nullptr;
    std::size_t next = 0;
  };
  // The children lists of held nodes made anew, kept while the walk reads them.
  std::deque<std::vector<std::string>> held_children;
  std::unordered_set<std::string_view> placed;
  std::vector<Frame> stack;
  stack.push_back(Frame{UsdPrimNode{}, &delta.rootPaths, 0});
  stack.back().node.path = "/";
  while (true) {
    Frame& top = stack.back();
    if (top.next == top.children->size()) {
      if (stack.size() == 1) return std::move(top.node.children);
      UsdPrimNode done = std::move(top.node);
      stack.pop_back();
      stack.back().node.children.push_back(std::move(done));
      continue;
    }
    const std::string& path = (*top.children)[top.next++];
    if (path.empty() || path.front() != '/' || parent_path(path) != top.node.path) {
      throw misfit("the node " + top.node.path + " lists " + path + ", not a child of it");
    }
    if (!placed.insert(path).second) throw misfit("the tree holds " + path + " twice");
    const auto kept = held.find(path);
    if (!remade.contains(path)) {
      if (kept == held.end()) throw misfit("no node " + path + " is held or given");
      top.node.children.push_back(kept->second);
      continue;
    }
    if (stack.size() > kMaxPrimTreeDepth) {
      throw misfit("prim tree deeper than " + std::to_string(kMaxPrimTreeDepth) + " levels");
    }
    Frame frame;
    if (const auto found = given.find(path); found != given.end()) {
      frame.node = found->second->node;
      frame.children = &found->second->children;
    } else if (kept != held.end()) {
      frame.node = *kept->second;
      std::vector<std::string>& paths = held_children.emplace_back();
      for (const UsdPrimNode& child : frame.node.children) paths.push_back(child.path);
      frame.children = &paths;
    } else {
      throw misfit("no node " + path + " is held or given");
    }
    frame.node.children.clear();
    // `top` may move as the stack grows.
    stack.push_back(std::move(frame));
  }
}

PrimList apply_steps(const PrimList& base, const std::vector<StageDelta::Step>& steps) {
  PrimList out;
  out.reserve(base.size());
  std::size_t at = 0;
  for (const StageDelta::Step& step : steps) {
    if (step.keep > base.size() - at || step.drop > base.size() - at - step.keep) {
      throw misfit("a step goes past the " + std::to_string(base.size()) + " prims held");
    }
    for (std::size_t i = 0; i < step.keep; ++i) out.push_back_shared(base, at + i);
    at += step.keep + step.drop;
    for (const UsdPrimDetail& prim : step.put) out.push_back(prim);
  }
  for (; at < base.size(); ++at) out.push_back_shared(base, at);
  return out;
}

}  // namespace

StageDelta decode_stage_delta(const Json& json, std::uint64_t since) {
  if (!json.is_object()) throw RecordDecodeError("stageDelta", "not an object");
  StageDelta out;
  out.since = since;
  try {
    const ObjectReader in(json);
    read_stage_fields_beside_prims(in, out.beside);
    in.required("rootPaths", out.rootPaths);
    out.nodes = decode_list<StageDelta::Node>(in, "nodes", decode_node);
    out.primSteps = decode_list<StageDelta::Step>(in, "primSteps", decode_step);
  } catch (const RecordDecodeError& error) {
    throw error.inside_key("stageDelta");
  }
  return out;
}

StageInspection apply_stage_delta(const StageInspection& base, const StageDelta& delta) {
  StageInspection out = delta.beside;
  out.rootPrims = apply_tree(base.rootPrims, delta);
  out.prims = apply_steps(base.prims, delta.primSteps);
  return out;
}

}  // namespace tovel::editor
