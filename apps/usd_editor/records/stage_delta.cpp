#include "apps/usd_editor/records/stage_delta.hpp"

#include <algorithm>
#include <deque>
#include <optional>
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
  std::optional<bool> as_held;
  in.optional("childrenAsHeld", as_held);
  out.childrenAsHeld = as_held.value_or(false);
  if (!out.childrenAsHeld) in.required("children", out.children);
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

using NodeRecord = SharedList<UsdPrimNode>::Record;

// The records of a held children list, found by path as a told list names
// them: in the list's order first (a list told again mostly keeps it), and
// through an index of the list made at the first path out of order.
class HeldChildren {
public:
  explicit HeldChildren(const SharedList<UsdPrimNode>* list = nullptr) : list_(list) {}

  const NodeRecord* find(std::string_view path) {
    if (list_ == nullptr) return nullptr;
    if (next_ < list_->size() && list_->record(next_)->path == path) return &list_->record(next_++);
    if (!indexed_) {
      index_.reserve(list_->size());
      for (std::size_t i = 0; i < list_->size(); ++i) index_.emplace(list_->record(i)->path, i);
      indexed_ = true;
    }
    const auto found = index_.find(path);
    if (found == index_.end()) return nullptr;
    next_ = found->second + 1;
    return &list_->record(found->second);
  }

private:
  const SharedList<UsdPrimNode>* list_;
  std::size_t next_ = 0;
  bool indexed_ = false;
  std::unordered_map<std::string_view, std::size_t> index_;
};

// The tree the delta tells, made from the held one. A node the delta gives
// lists its children: each is the held node of that path (with all below
// it) unless the delta gives it or a node below it. A held node above a
// given one keeps its held children list, shared, with only those children
// made again in their places. Nothing else of the held tree is read, so
// the cost follows the nodes told and the lists they name.
SharedList<UsdPrimNode> apply_tree(const SharedList<UsdPrimNode>& base, const StageDelta& delta) {
  std::unordered_map<std::string_view, const StageDelta::Node*> given;
  // The given nodes and every node above one, by parent: these are made
  // anew, every other node is the held one with all below it.
  std::unordered_set<std::string_view> remade;
  std::unordered_map<std::string_view, std::vector<std::string_view>> remade_below;
  for (const StageDelta::Node& node : delta.nodes) {
    // Deeper than any tree is taken: refused before its ancestors are
    // marked, a walk that grows with the path's depth times its length.
    const auto depth = static_cast<std::size_t>(std::count(node.node.path.begin(), node.node.path.end(), '/'));
    if (depth > kMaxPrimTreeDepth) {
      throw misfit("prim tree deeper than " + std::to_string(kMaxPrimTreeDepth) + " levels");
    }
    if (!given.emplace(node.node.path, &node).second) throw misfit("the node " + node.node.path + " is given twice");
    for (std::string_view path = node.node.path; path != "/" && remade.insert(path).second;) {
      const std::string_view parent = parent_path(path);
      remade_below[parent].push_back(path);
      path = parent;
    }
  }

  // A node being made: one the delta gives walks the children it lists; a
  // held one walks only its children made again, each put back where it
  // stands in the held list.
  struct Frame {
    UsdPrimNode node;
    const std::vector<std::string>* listed = nullptr;
    const std::vector<std::string_view>* remade_children = nullptr;
    std::size_t next = 0;
    HeldChildren held;
    std::size_t replacing = 0;  // where the child being made goes, for a held node
  };
  static const std::vector<std::string_view> kNone;
  const auto remade_children_of = [&](std::string_view path) -> const std::vector<std::string_view>* {
    const auto found = remade_below.find(path);
    return found == remade_below.end() ? &kNone : &found->second;
  };
  std::unordered_set<std::string_view> placed;
  std::vector<Frame> stack;
  stack.push_back(Frame{UsdPrimNode{}, &delta.rootPaths, nullptr, 0, HeldChildren(&base), 0});
  stack.back().node.path = "/";
  while (true) {
    Frame& top = stack.back();
    const std::size_t count = top.listed != nullptr ? top.listed->size() : top.remade_children->size();
    if (top.next == count) {
      if (stack.size() == 1) {
        // The server gives nodes of its tree only, each named by its
        // parent's list (told, or held as told before): a node no list
        // places means the stage held is not the one the changes are from.
        for (const auto& [path, node] : given) {
          if (!placed.contains(path)) throw misfit("the node " + std::string(path) + " is given but no list names it");
        }
        return std::move(top.node.children);
      }
      UsdPrimNode done = std::move(top.node);
      stack.pop_back();
      Frame& parent = stack.back();
      if (parent.listed != nullptr) {
        parent.node.children.push_back(std::move(done));
      } else {
        parent.node.children.edit(parent.replacing) = std::move(done);
      }
      continue;
    }
    const std::string_view path = top.listed != nullptr ? std::string_view((*top.listed)[top.next++])
                                                        : (*top.remade_children)[top.next++];
    if (path.empty() || path.front() != '/' || parent_path(path) != top.node.path) {
      throw misfit("the node " + top.node.path + " lists " + std::string(path) + ", not a child of it");
    }
    const NodeRecord* kept = nullptr;
    if (top.listed != nullptr) {
      if (!placed.insert(path).second) throw misfit("the tree holds " + std::string(path) + " twice");
      kept = top.held.find(path);
      if (!remade.contains(path)) {
        if (kept == nullptr) throw misfit("no node " + std::string(path) + " is held or given");
        top.node.children.push_back(*kept);
        continue;
      }
    } else {
      // A node made again below a held one: held there, or named by no
      // list (refused at the end if given).
      const std::vector<std::size_t> at = top.node.children.indicesWithin(
          path, path, [path](const UsdPrimNode& child) { return child.path == path; });
      if (at.empty()) continue;
      if (!placed.insert(path).second) throw misfit("the tree holds " + std::string(path) + " twice");
      top.replacing = at.front();
      kept = &top.node.children.record(at.front());
    }
    if (stack.size() > kMaxPrimTreeDepth) {
      throw misfit("prim tree deeper than " + std::to_string(kMaxPrimTreeDepth) + " levels");
    }
    Frame frame;
    if (const auto found = given.find(path); found != given.end() && found->second->childrenAsHeld) {
      if (kept == nullptr) throw misfit("the node " + std::string(path) + " keeps the children of a node not held");
      frame.node = found->second->node;
      frame.node.children = (*kept)->children;
      frame.remade_children = remade_children_of(path);
    } else if (found != given.end()) {
      frame.node = found->second->node;
      frame.node.children.clear();
      frame.listed = &found->second->children;
      frame.held = HeldChildren(kept != nullptr ? &(*kept)->children : nullptr);
    } else if (kept != nullptr) {
      frame.node = **kept;
      frame.remade_children = remade_children_of(path);
    } else {
      throw misfit("no node " + std::string(path) + " is held or given");
    }
    // `top` may move as the stack grows.
    stack.push_back(std::move(frame));
  }
}

// The held list shared whole, then changed where the steps drop and put
// records: only the runs those reach are copied.
PrimList apply_steps(const PrimList& base, const std::vector<StageDelta::Step>& steps) {
  PrimList out = base;
  std::size_t at = 0;     // in the held list
  std::size_t written = 0;  // in `out`
  for (const StageDelta::Step& step : steps) {
    if (step.keep > base.size() - at || step.drop > base.size() - at - step.keep) {
      throw misfit("a step goes past the " + std::to_string(base.size()) + " prims held");
    }
    at += step.keep;
    written += step.keep;
    if (step.drop > 0) {
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(written),
                out.begin() + static_cast<std::ptrdiff_t>(written + step.drop));
      at += step.drop;
    }
    for (const UsdPrimDetail& prim : step.put) out.insert(written++, prim);
  }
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
