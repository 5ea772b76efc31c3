/*
 * Applies prim inserts, moves, removals and the instanceable switch to the local stage, keeping
 * its two views in step: the flat detail list and the node tree. The flat list decides whether an
 * edit applies, and the tree follows. Tree edits first find a route by a read-only walk and then
 * make only the nodes along it their own, because lists may be shared with other trees. The free
 * functions return false when they left the stage as it was; the LocalStageMirror methods run them
 * inside the store's `editStage` and pass that answer on.
 */
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "apps/usd_editor/model/edits/prim_paths.hpp"

namespace tovel::editor {
namespace {

// The greatest text a path in the subtree of `root` stays below: '0' is the
// character after '/', so every "root/..." sorts between `root` and this.
std::string subtreeBound(std::string_view root) {
    // For "/World/A" the bound is "/World/A0". "/World/A/B" sorts before it, but so does
    // "/World/A-1", which is outside the subtree; that is why range searches up to this bound also
    // pass an exact path test.
    std::string bound(root);
    bound += '0';
    return bound;
}

// The flat list's positions of the prims in the subtree of `root` (the prim
// itself included), in order.
std::vector<std::size_t> detailsInSubtree(PrimList& prims, const std::string& root) {
    return prims.indicesWithin(root, subtreeBound(root),
                               [&](const UsdPrimDetail& detail) { return pathInSubtree(detail.path, root); });
}

// The positions of the prims at exactly that path.
std::vector<std::size_t> detailsAt(PrimList& prims, const std::string& path) {
    return prims.indicesWithin(path, path, [&](const UsdPrimDetail& detail) { return detail.path == path; });
}

// Asks the caller's lookup when there is one, else searches the list. A lookup must describe the
// same paths as the list, or an insert or move would misjudge whether its target is taken.
bool flatListHolds(StageInspection& stage, const std::string& path, const HeldPath& held) {
    if (held) return held(path);
    return !detailsAt(stage.prims, path).empty();
}

using NodeList = SharedList<UsdPrimNode>;
// Positions from the roots down: the node at route[0] in the roots, then
// route[1] among its children, and so on.
using Route = std::vector<std::size_t>;

// The node at `path` itself does not count, so walks built on this stop above it.
bool properAncestor(const UsdPrimNode& node, const std::string& path) {
    return node.path != path && pathInSubtree(path, node.path);
}

// The route to the first node with that path, pre-order, searched through the
// nodes above it only (a subtree that does not hold it falls back to the
// next sibling).
std::optional<Route> routeTo(const NodeList& roots, const std::string& path) {
    std::vector<std::pair<const NodeList*, std::size_t>> stack{{&roots, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        const UsdPrimNode& node = (*list)[next++];
        if (node.path == path) {
            Route route;
            // `next` was stepped past each node when it was read, so the position taken is one
            // less: entries standing at 1 and 3 give the route {0, 2}.
            for (const auto& [each, after] : stack) route.push_back(after - 1);
            return route;
        }
        // Kept as the last use of the loop's bindings: `list` and `next` refer into the stack, and
        // growing it may move them.
        if (properAncestor(node, path) && !node.children.empty()) stack.emplace_back(&node.children, 0);
    }
    return std::nullopt;
}

// The list the last step of `route` is taken in, this tree's own to change:
// the nodes above it are copied first where another tree shares them, the
// rest of the tree stays shared.
NodeList& editListAlong(NodeList& roots, const Route& route, std::size_t steps) {
    // With `steps` one less than the route's length this is the list holding the route's node;
    // with the full length it is that node's own children. For {0, 2}, 1 step gives the children
    // of root 0, and 0 steps give the roots. The order from the roots down matters, since a node's
    // children can be edited only once the node is this tree's own.
    NodeList* list = &roots;
    for (std::size_t i = 0; i < steps; ++i) list = &list->edit(route[i]).children;
    return *list;
}

// Needs a route with at least one step, which any route found by `routeTo` has.
UsdPrimNode& editNodeAt(NodeList& roots, const Route& route) {
    return editListAlong(roots, route, route.size() - 1).edit(route.back());
}

// Drops every node in the subtree of `root` from the roots and from the
// lists of the nodes above it, where a well-formed tree keeps it (a node
// listed under a parent whose path is not above its own is not looked for).
// Only those lists, and the nodes above them, are changed; deeper lists are
// done first, so erasing never moves a node a later route passes through.
void pruneTree(NodeList& rootPrims, const std::string& root) {
    std::vector<Route> lists;
    // A route here names a list by the nodes above it, so the empty route stands for the roots.
    std::vector<std::pair<const NodeList*, Route>> stack{{&rootPrims, {}}};
    while (!stack.empty()) {
        auto [list, route] = std::move(stack.back());
        stack.pop_back();
        // This pass only reads and notes the lists that hold a match, so lists with nothing to
        // drop are not copied.
        bool holds = false;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const UsdPrimNode& node = (*list)[i];
            if (pathInSubtree(node.path, root)) holds = true;
            // Matching nodes are not entered: their subtrees go with them when they are erased
            // from the list.
            if (properAncestor(node, root) && !node.children.empty()) {
                Route below = route;
                below.push_back(i);
                stack.emplace_back(&node.children, std::move(below));
            }
        }
        if (holds) lists.push_back(std::move(route));
    }
    std::sort(lists.begin(), lists.end(), [](const Route& a, const Route& b) { return a.size() > b.size(); });
    for (const Route& route : lists) {
        editListAlong(rootPrims, route, route.size()).eraseIf([&](const UsdPrimNode& node) {
            return pathInSubtree(node.path, root);
        });
    }
}

// Takes the node with that path out of the list that holds it.
std::optional<UsdPrimNode> takeNode(NodeList& rootPrims, const std::string& path) {
    const std::optional<Route> route = routeTo(rootPrims, path);
    if (!route) return std::nullopt;
    NodeList& list = editListAlong(rootPrims, *route, route->size() - 1);
    // Copied out before the erase, which ends the life of the list's own element.
    UsdPrimNode taken = list[route->back()];  // its children stay shared
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(route->back()),
               list.begin() + static_cast<std::ptrdiff_t>(route->back() + 1));
    return taken;
}

// Rebases the paths of a node taken out of the tree and of its subtree; the
// node itself hangs under `parentPath` now.
void rewriteMovedSubtree(UsdPrimNode& moved, const std::string& sourcePath, const std::string& target,
                         const std::string& parentPath) {
    // The top node's parent lies outside the moved subtree, so it is set outright, not rebased.
    // Below it both paths are rebased: moving "/World/A/C" to "/World/B/C" turns the child
    // "/World/A/C/D" into "/World/B/C/D", with "/World/B/C" as its parent.
    moved.path = target;
    moved.parent = parentPath;
    // Each list's nodes are records of their own once edited, so the lists
    // below them stay where they are while the walk goes on.
    std::vector<NodeList*> lists{&moved.children};
    while (!lists.empty()) {
        NodeList& list = *lists.back();
        lists.pop_back();
        for (std::size_t i = 0; i < list.size(); ++i) {
            UsdPrimNode& node = list.edit(i);
            node.path = rebasePath(node.path, sourcePath, target);
            node.parent = rebasePath(node.parent, sourcePath, target);
            if (!node.children.empty()) lists.push_back(&node.children);
        }
    }
}

void placeNode(StageInspection& stage, UsdPrimNode node, const std::string& parentPath, bool layerAware,
               const std::string& authoringLayerIdentifier) {
    NodeList* siblings = nullptr;
    // "/" has no node of its own; its children are the root list.
    if (parentPath == "/") {
        siblings = &stage.rootPrims;
    } else if (const std::optional<Route> route = routeTo(stage.rootPrims, parentPath)) {
        siblings = &editNodeAt(stage.rootPrims, *route).children;
    }
    // When the tree has no node for the parent, the new node is dropped. The callers have changed
    // the flat list by then and still report a change.
    if (siblings == nullptr) return;
    const std::size_t index = layerAware
                                  ? layerAwareInsertionIndex(*siblings, authoringLayerIdentifier, stage.layers)
                                  : siblings->size();
    siblings->insert(index, std::move(node));
}

// Copies field by field so that the children are left out; `cloneSubtree` adds their clones
// itself. A field added to UsdPrimNode has to be added here as well, or duplicates lose it.
UsdPrimNode nodeWithoutChildren(const UsdPrimNode& source) {
    UsdPrimNode copy;
    copy.path = source.path;
    copy.name = source.name;
    copy.typeName = source.typeName;
    copy.parent = source.parent;
    copy.active = source.active;
    copy.defined = source.defined;
    copy.overridden = source.overridden;
    copy.overriddenInActiveLayer = source.overriddenInActiveLayer;
    copy.overrideLayer = source.overrideLayer;
    copy.overrideLayerName = source.overrideLayerName;
    copy.definingLayer = source.definingLayer;
    copy.badges = source.badges;
    copy.instanceProxy = source.instanceProxy;
    return copy;
}

// The copy of the source subtree under the created path, with the copies of
// the source details in post-order (a node's subtree before the node).
void cloneSubtree(const UsdPrimNode& sourceRoot, const PrimAtomicOperation& operation, const std::string& created,
                  PrimList& prims, UsdPrimNode& outNode,
                  std::vector<UsdPrimDetail>& outDetails) {
    const std::string& source = operation.sourcePath;
    // The keys are views into the paths held by `prims`, so the list must not change while this
    // map is in use; the caller appends the copies only afterwards. If a path occurs twice, the
    // first detail is used.
    std::unordered_map<std::string_view, std::size_t> detailBySourcePath;
    for (const std::size_t i : detailsInSubtree(prims, source)) detailBySourcePath.emplace(prims[i].path, i);
    // One level of the walk: the source node, its copy so far and the next child to visit. An
    // explicit stack keeps deep stages from using up the call stack.
    struct Frame {
        const UsdPrimNode* source;
        UsdPrimNode clone;
        std::size_t nextChild = 0;
    };
    const auto startFrame = [&](const UsdPrimNode& node, bool isRoot) {
        Frame frame{&node, nodeWithoutChildren(node)};
        frame.clone.path = rebasePath(node.path, source, created);
        // The top copy hangs under the operation's parent, which may lie elsewhere than the
        // source's parent; deeper nodes keep their place relative to the copy.
        frame.clone.parent = isRoot ? operation.parentPath : rebasePath(node.parent, source, created);
        frame.clone.children.reserve(node.children.size());
        return frame;
    };
    std::vector<Frame> stack;
    stack.push_back(startFrame(sourceRoot, true));
    while (true) {
        Frame& top = stack.back();
        if (top.nextChild < top.source->children.size()) {
            const UsdPrimNode& child = top.source->children[top.nextChild++];
            // May move the frames, so `top` must not be used after this and the loop starts over.
            // `child` refers to the source tree, not to the stack, and stays valid.
            stack.push_back(startFrame(child, false));
            continue;
        }
        // A node without a detail is still cloned in the tree but adds nothing to the flat list.
        if (const auto found = detailBySourcePath.find(top.source->path); found != detailBySourcePath.end()) {
            UsdPrimDetail detail = prims[found->second];
            detail.path = top.clone.path;
            detail.parent = top.clone.parent;
            // Only the top of the copy takes the new name; the prims below keep theirs. The
            // matching tree node is renamed after the loop.
            if (detail.path == created) detail.name = operation.primName;
            detail.entityPath = rebasePath(detail.entityPath, source, created);
            // The source's entity id is not carried over to the copy; a fresh prim starts with 0
            // as well.
            detail.entityId = 0;
            outDetails.push_back(std::move(detail));
        }
        // Taken out before the pop destroys the frame. A clone joins its parent's children only
        // when its own subtree is complete, which keeps the source's child order.
        UsdPrimNode finished = std::move(top.clone);
        stack.pop_back();
        if (stack.empty()) {
            outNode = std::move(finished);
            break;
        }
        stack.back().clone.children.push_back(std::move(finished));
    }
    outNode.name = operation.primName;
}

ComponentProperty transformProperty(const char* name, const char* value) {
    ComponentProperty property;
    property.name = name;
    property.kind = "vector3";
    property.value = value;
    return property;
}

// Each fresh prim gets a Transform at the origin with scale 1. Some kinds add one component copied
// from the catalog: "cube" takes the RenderShape entry and sets its "shape" to "cube", while
// "sphereLight" takes the Light entry as it is. An unknown kind, or a type the catalog lacks,
// leaves the Transform alone.
std::vector<UsdComponent> freshComponents(const std::string& primitiveKind, const std::vector<UsdComponent>& catalog) {
    UsdComponent transform;
    transform.type = "Transform";
    transform.label = "Transform";
    transform.enabled = true;
    transform.properties = {transformProperty("translation", "0,0,0"), transformProperty("rotation", "0,0,0"),
                            transformProperty("scale", "1,1,1")};
    std::vector<UsdComponent> components{std::move(transform)};

    std::string_view wanted;
    bool shape = false;
    if (primitiveKind == "cube" || primitiveKind == "sphere" || primitiveKind == "cylinder" || primitiveKind == "cone") {
        wanted = "RenderShape";
        shape = true;
    } else if (primitiveKind == "sphereLight" || primitiveKind == "distantLight") {
        wanted = "Light";
    } else if (primitiveKind == "audioSource") {
        wanted = "AudioSource";
    }
    if (wanted.empty()) return components;
    const auto found = std::find_if(catalog.begin(), catalog.end(),
                                    [&](const UsdComponent& component) { return component.type == wanted; });
    if (found == catalog.end()) return components;
    UsdComponent copy = *found;
    copy.enabled = true;
    if (shape) {
        const auto property = std::find_if(copy.properties.begin(), copy.properties.end(),
                                           [](const ComponentProperty& p) { return p.name == "shape"; });
        if (property != copy.properties.end()) property->value = primitiveKind;
    }
    components.push_back(std::move(copy));
    return components;
}

// Fills the node and the detail with the same path, name, parent and badges, so both views
// describe one prim. It gets no children: for a reference or payload nothing of the target's
// contents is added here.
void freshPrim(const PrimAtomicOperation& operation, const std::string& created, const std::vector<UsdComponent>& catalog,
               UsdPrimNode& outNode, std::vector<UsdPrimDetail>& outDetails) {
    const bool referenced =
        operation.kind == PrimOperationKind::reference || operation.kind == PrimOperationKind::payload;
    const std::vector<std::string> badges{referenced ? "reference" : "entity"};
    outNode.path = created;
    outNode.name = operation.primName;
    outNode.typeName = "Xform";
    outNode.parent = operation.parentPath;
    outNode.active = true;
    outNode.defined = true;
    outNode.overridden = false;
    outNode.badges = badges;

    UsdPrimDetail detail;
    detail.path = created;
    detail.name = operation.primName;
    detail.typeName = "Xform";
    detail.parent = operation.parentPath;
    detail.active = true;
    detail.defined = true;
    detail.overridden = false;
    detail.badges = badges;
    detail.entityPath = created;
    detail.entityId = 0;
    detail.components = freshComponents(operation.primitiveKind, catalog);
    outDetails.push_back(std::move(detail));
}

std::string count(std::size_t value) { return std::to_string(value); }

}  // namespace

bool removePrimFromLocalStage(StageInspection& stage, const std::string& path, const MirrorLog& log) {
    if (path.empty() || path == kWorldPrimPath) return false;
    if (log) log("local remove path=" + path + " prims=" + count(stage.prims.size()));
    const std::size_t removed = stage.prims.eraseWithin(
        path, subtreeBound(path), [&](const UsdPrimDetail& detail) { return pathInSubtree(detail.path, path); });
    // The tree is pruned only after the flat list gave something up, so an unknown path changes
    // neither view.
    if (removed == 0) return false;
    pruneTree(stage.rootPrims, path);
    return true;
}

bool movePrimInLocalStage(StageInspection& stage, const std::string& sourcePath, const std::string& parentPath,
                          const std::string& primName, const MirrorLog& log, const HeldPath& held) {
    if (sourcePath.empty() || sourcePath == kWorldPrimPath || primName.empty()) return false;
    const std::string target = primChildPath(parentPath, primName);
    // Also catches a move onto its own place. Moving "/World/A" under "/World/A/B" would give
    // "/World/A/B/A", inside the subtree being moved, so it is refused before anything changes.
    if (pathInSubtree(target, sourcePath)) return false;
    // The prim already at the target is kept and the source's subtree is dropped, so no path ends
    // up held twice. The result is then that of the removal.
    if (flatListHolds(stage, target, held)) {
        if (log) log("local move target-exists source=" + sourcePath + " target=" + target);
        return removePrimFromLocalStage(stage, sourcePath, log);
    }
    if (log) log("local move source=" + sourcePath + " target=" + target + " prims=" + count(stage.prims.size()));

    // All positions are gathered before the first path changes, because the search itself goes by
    // path.
    const std::vector<std::size_t> movedDetails = detailsInSubtree(stage.prims, sourcePath);
    if (movedDetails.empty()) return false;
    for (const std::size_t i : movedDetails) {
        UsdPrimDetail& detail = stage.prims.edit(i);
        std::string newPath = rebasePath(detail.path, sourcePath, target);
        detail.entityPath =
            detail.entityPath == detail.path ? newPath : rebasePath(detail.entityPath, sourcePath, target);
        if (detail.path == sourcePath) {
            detail.name = primName;
            detail.parent = parentPath;
        } else {
            detail.parent = rebasePath(detail.parent, sourcePath, target);
        }
        // Assigned last: the entity path comparison and the test for the moved prim itself both
        // read the old path.
        detail.path = std::move(newPath);
    }

    std::optional<UsdPrimNode> node = takeNode(stage.rootPrims, sourcePath);
    // The flat list has already changed, so the move counts even when the tree has no such node.
    if (!node) return true;
    node->name = primName;
    rewriteMovedSubtree(*node, sourcePath, target, parentPath);
    // The node joins the end of its new parent's children. The parent is looked up only after the
    // node was taken out, so its route fits the changed tree, and it cannot lie in the moved
    // subtree because of the target check above.
    placeNode(stage, std::move(*node), parentPath, false, {});
    return true;
}

bool insertPrimInLocalStage(StageInspection& stage, const PrimAtomicOperation& operation,
                            const std::string& authoringLayerIdentifier, const MirrorLog& log,
                            const HeldPath& held) {
    if (operation.primName.empty() || operation.parentPath.empty()) return false;
    const std::string created = primChildPath(operation.parentPath, operation.primName);
    // Repeating an insert therefore changes nothing, and an existing prim is never overwritten.
    if (flatListHolds(stage, created, held)) return false;
    if (log) {
        log("local insert kind=" + std::string(rawValue(operation.kind)) + " path=" + created + " prims=" +
            count(stage.prims.size()));
    }
    UsdPrimNode node;
    std::vector<UsdPrimDetail> details;
    // A duplicate whose source is not in the tree gets a null pointer here and is mirrored as a
    // fresh prim, without the source's contents.
    const UsdPrimNode* source =
        operation.kind == PrimOperationKind::duplicate ? findPrimNode(operation.sourcePath, stage.rootPrims) : nullptr;
    if (source != nullptr) {
        cloneSubtree(*source, operation, created, stage.prims, node, details);
    } else {
        freshPrim(operation, created, stage.catalog, node, details);
    }
    // The stage changes only once the copies are complete: `source` points into the tree that
    // `placeNode` edits, and the clone's lookup reads the list appended to here.
    stage.prims.append(std::move(details));
    placeNode(stage, std::move(node), operation.parentPath, true, authoringLayerIdentifier);
    return true;
}

// Both views get the same badges, with "instance" or "loading" put last. Switching on drops every
// prim below the path from the list and the tree. Switching off keeps "loading" only while the
// list holds nothing below: {"entity", "instance"} becomes {"entity", "loading"}, or {"entity"}
// when contents are there.
bool applyInstanceableOverride(StageInspection& stage, const std::string& path, bool instanceable) {
    const std::vector<std::size_t> found = detailsAt(stage.prims, path);
    if (found.empty()) return false;
    UsdPrimDetail& detail = stage.prims.edit(found.front());
    detail.instanceable = instanceable;
    std::vector<std::string> badges;
    // Read before the erase below, which may move the detail.
    for (const std::string& badge : detail.badges) {
        if (badge != "instance" && badge != "loading") badges.push_back(badge);
    }
    badges.push_back(instanceable ? "instance" : "loading");
    // The trailing slash leaves the prim itself out, so the erase takes its contents and keeps its
    // own detail.
    const std::string prefix = path + "/";
    const auto inContents = [&](const UsdPrimDetail& each) { return each.path.starts_with(prefix); };
    if (instanceable) {
        stage.prims.eraseWithin(path, subtreeBound(path), inContents);
    } else if (!stage.prims.indicesWithin(path, subtreeBound(path), inContents).empty()) {
        std::erase(badges, std::string("loading"));
    }
    // The erase above may have moved the detail: look it up again.
    if (const std::vector<std::size_t> again = detailsAt(stage.prims, path); !again.empty()) {
        stage.prims.edit(again.front()).badges = badges;
    }
    if (const std::optional<Route> route = routeTo(stage.rootPrims, path)) {
        UsdPrimNode& node = editNodeAt(stage.rootPrims, *route);
        node.badges = badges;
        if (instanceable) node.children.clear();
    }
    return true;
}

// Makes the node and those above it this tree's own before handing out a writable pointer, so
// trees that shared them are not changed. Null when the path is not found. For reading alone
// `findPrimNode` does without the copies.
UsdPrimNode* editPrimNode(const std::string& path, SharedList<UsdPrimNode>& nodes) {
    const std::optional<Route> route = routeTo(nodes, path);
    return route ? &editNodeAt(nodes, *route) : nullptr;
}

const UsdPrimNode* findPrimNode(const std::string& path, const SharedList<UsdPrimNode>& nodes) {
    // Each entry is a list being searched and the next index in it; a
    // subtree that does not hold the path falls back to the next sibling.
    std::vector<std::pair<const SharedList<UsdPrimNode>*, std::size_t>> stack{{&nodes, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        const UsdPrimNode& node = (*list)[next++];
        if (node.path == path) return &node;
        // The length test comes first so that the index stays in range, and the slash test keeps
        // "/World/AB" from being sought below "/World/A".
        if (path.size() > node.path.size() && path[node.path.size()] == '/' && path.starts_with(node.path)) {
            stack.emplace_back(&node.children, 0);
        }
    }
    return nullptr;
}

// Gives the place before the first sibling whose layer comes earlier in `layers` than the
// authoring layer. With layers {r, a, b}, authoring layer b and siblings from b, a and b, the
// answer is 1. Without such a sibling, or when the authoring layer is empty or unknown, it is the
// end.
std::size_t layerAwareInsertionIndex(const SharedList<UsdPrimNode>& siblings,
                                     const std::string& authoringLayerIdentifier,
                                     const std::vector<UsdLayerInfo>& layers) {
    const auto position = [&](const std::string& identifier) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (layers[i].identifier == identifier) return i;
        }
        return std::nullopt;
    };
    if (authoringLayerIdentifier.empty()) return siblings.size();
    const std::optional<std::size_t> authoring = position(authoringLayerIdentifier);
    if (!authoring) return siblings.size();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        const std::optional<std::string>& layer =
            siblings[i].definingLayer ? siblings[i].definingLayer : siblings[i].overrideLayer;
        // Siblings with no layer, or one not listed, are passed over and do not stop the search.
        if (!layer || layer->empty()) continue;
        const std::optional<std::size_t> sibling = position(*layer);
        if (sibling && *sibling < *authoring) return i;
    }
    return siblings.size();
}

// An empty result makes `flatListHolds` search the list, as the index can answer only while it
// holds the stage's own paths. The lambda keeps a reference to the store's index, so it is meant
// for the one edit that follows; insert and move ask it before they change the stage.
HeldPath LocalStageMirror::heldPath() const {
    if (!stage_.indexHoldsStagePaths()) return {};
    return [&index = stage_.primsByPath()](const std::string& path) { return index.count(path) != 0; };
}

void LocalStageMirror::insertPrimInLocalStage(const PrimAtomicOperation& operation) {
    const std::string& layer = stage_.activeLayerIdentifier();
    const HeldPath held = heldPath();
    stage_.editStage([&](StageInspection& stage) {
        // The `editor::` qualifier is needed: inside the class the plain name finds the member,
        // which hides the free function.
        return editor::insertPrimInLocalStage(stage, operation, layer, log_, held);
    });
}

void LocalStageMirror::movePrimInLocalStage(const std::string& sourcePath, const std::string& parentPath,
                                            const std::string& primName) {
    const HeldPath held = heldPath();
    stage_.editStage([&](StageInspection& stage) {
        return editor::movePrimInLocalStage(stage, sourcePath, parentPath, primName, log_, held);
    });
}

void LocalStageMirror::removePrimFromLocalStage(const std::string& path) {
    // Takes no lookup, since a removal has no target path to test.
    stage_.editStage([&](StageInspection& stage) { return editor::removePrimFromLocalStage(stage, path, log_); });
}

void LocalStageMirror::applyInstanceableOverride(const std::string& path, bool instanceable) {
    stage_.editStage(
        [&](StageInspection& stage) { return editor::applyInstanceableOverride(stage, path, instanceable); });
}

}  // namespace tovel::editor
