/*
 * Rows live in a treap whose in-order walk is the display order, so no row stores its index:
 * positions come from subtree counts on the way down, or from parent links on the way up. An
 * insertion or erasure splits the tree at a position, joins the pieces again with merge, then
 * clears the new root's parent, which a split can leave pointing at a former ancestor. Beside the
 * tree, two hash maps lead from a path to its tree nodes; remember and forget keep them in step as
 * rows enter, leave or are replaced.
 */
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_sequence.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tovel::editor {

// The fields a descent reads come first: the row is only read at the end.
struct HierarchyRowSequence::Node {
    Node* left = nullptr;
    Node* right = nullptr;
    // Null at the root, which is where indexOf stops climbing. update sets this link on a node's
    // children, not on the node itself.
    Node* parent = nullptr;
    // No child's priority exceeds its parent's: merge and build both keep this rule.
    std::uint32_t priority = 0;
    std::uint32_t count = 1;
    int minDepth = 0;
    HierarchyRow row;
};

namespace {

using Node = HierarchyRowSequence::Node;

std::size_t countOf(const Node* node) { return node ? node->count : 0; }
// The largest int stands for an empty subtree, so it never lowers the minimum taken in update.
int minDepthOf(const Node* node) { return node ? node->minDepth : std::numeric_limits<int>::max(); }

// Both children must be up to date already, so callers relink and update from the bottom up.
void update(Node* node) {
    node->count = static_cast<std::uint32_t>(1 + countOf(node->left) + countOf(node->right));
    node->minDepth = std::min({node->row.depth, minDepthOf(node->left), minDepthOf(node->right)});
    if (node->left) node->left->parent = node;
    if (node->right) node->right->parent = node;
}

// The treap's expected depth is logarithmic whatever the order of the
// operations, so these recursions stay shallow.
std::pair<Node*, Node*> split(Node* tree, std::size_t first) {
    if (!tree) return {nullptr, nullptr};
    // With 2 nodes on the left, first = 2 sends this node to the second part, while first = 3
    // keeps it in the first part and leaves 3 - 2 - 1 = 0 nodes to take from its right.
    if (countOf(tree->left) >= first) {
        auto [before, rest] = split(tree->left, first);
        tree->left = rest;
        update(tree);
        return {before, tree};
    }
    auto [rest, after] = split(tree->right, first - countOf(tree->left) - 1);
    tree->right = rest;
    update(tree);
    return {tree, after};
}

Node* merge(Node* before, Node* after) {
    if (!before) return after;
    if (!after) return before;
    // Every row of one tree precedes every row of the other, so the winner keeps its outer subtree
    // and only its inner one is merged with the loser.
    if (before->priority > after->priority) {
        before->right = merge(before->right, after);
        update(before);
        return before;
    }
    after->left = merge(before, after->left);
    update(after);
    return after;
}

void updateBelow(Node* node) {
    if (!node) return;
    updateBelow(node->left);
    updateBelow(node->right);
    update(node);
}

// The treap of `nodes`, in their order, by their priorities: each node's
// left subtree is the run of nodes before it that its priority beats.
Node* build(const std::vector<Node*>& nodes) {
    // The right edge of the tree built so far, root first, with priorities that never rise along
    // it. For priorities 5, 3, 8: 3 becomes the right child of 5, then 8 pops both and takes 5,
    // with 3 still below it, as its left child.
    std::vector<Node*> spine;
    for (Node* node : nodes) {
        Node* beaten = nullptr;
        while (!spine.empty() && spine.back()->priority < node->priority) {
            beaten = spine.back();
            spine.pop_back();
        }
        node->left = beaten;
        if (!spine.empty()) spine.back()->right = node;
        spine.push_back(node);
    }
    if (spine.empty()) return nullptr;
    // Links can still change while the spine grows, so counts, least depths and parents are filled
    // in once at the end.
    updateBelow(spine.front());
    return spine.front();
}

// `offset` is the display index of the subtree's first row. For depths 0, 1, 2, 2, 1, searching
// from 2 with depth 1 gives 4, the end of row 1's subtree.
std::size_t firstFrom(const Node* tree, std::size_t offset, std::size_t from, int depth) {
    if (!tree || tree->minDepth > depth || offset + tree->count <= from) return HierarchyRowSequence::npos;
    const std::size_t self = offset + countOf(tree->left);
    if (from < self) {
        if (const std::size_t found = firstFrom(tree->left, offset, from, depth); found != HierarchyRowSequence::npos) {
            return found;
        }
    }
    if (self >= from && tree->row.depth <= depth) return self;
    return firstFrom(tree->right, self + 1, from, depth);
}

// The mirror of firstFrom: right subtree, own row, then left. For the same depths, searching up to
// 3 with depth 1 gives 1, the row whose subtree holds row 3.
std::size_t lastUpTo(const Node* tree, std::size_t offset, std::size_t upTo, int depth) {
    if (!tree || tree->minDepth > depth || offset > upTo) return HierarchyRowSequence::npos;
    const std::size_t self = offset + countOf(tree->left);
    if (self < upTo) {
        if (const std::size_t found = lastUpTo(tree->right, self + 1, upTo, depth); found != HierarchyRowSequence::npos) {
            return found;
        }
    }
    if (self <= upTo && tree->row.depth <= depth) return self;
    return lastUpTo(tree->left, offset, upTo, depth);
}

void destroy(Node* tree) {
    std::vector<Node*> left{tree};
    while (!left.empty()) {
        Node* node = left.back();
        left.pop_back();
        if (!node) continue;
        left.push_back(node->left);
        left.push_back(node->right);
        delete node;
    }
}

}  // namespace

HierarchyRowSequence::~HierarchyRowSequence() { destroy(root_); }

std::size_t HierarchyRowSequence::size() const { return countOf(root_); }

const HierarchyRow& HierarchyRowSequence::operator[](std::size_t index) const {
    const Node* node = root_;
    for (;;) {
        const std::size_t before = countOf(node->left);
        if (index < before) {
            node = node->left;
        } else if (index == before) {
            return node->row;
        } else {
            index -= before + 1;
            node = node->right;
        }
    }
}

std::size_t HierarchyRowSequence::indexOf(const Node* node) const {
    std::size_t index = countOf(node->left);
    for (; node->parent; node = node->parent) {
        // Coming up from a right child, the parent and its whole left subtree stand before the
        // row; coming up from a left child adds nothing.
        if (node->parent->right == node) index += countOf(node->parent->left) + 1;
    }
    return index;
}

std::size_t HierarchyRowSequence::find(std::string_view path) const {
    const auto found = byPath_.find(path);
    if (found == byPath_.end()) return npos;
    std::size_t index = indexOf(found->second);
    if (repeated_ == 0) return index;
    const auto [first, last] = repeats_.equal_range(path);
    // byPath_ keeps the row remembered first, which may stand lower in the display than a repeat,
    // so the least index is taken.
    for (auto it = first; it != last; ++it) index = std::min(index, indexOf(it->second));
    return index;
}

void HierarchyRowSequence::remember(Node* node) {
    const std::string_view path = node->row.node->path;
    if (byPath_.try_emplace(path, node).second) return;
    repeats_.emplace(path, node);
    ++repeated_;
}

void HierarchyRowSequence::forget(const Node* node) {
    const std::string_view path = node->row.node->path;
    const auto found = byPath_.find(path);
    if (found == byPath_.end()) return;
    if (repeated_ != 0) {
        const auto [first, last] = repeats_.equal_range(path);
        for (auto it = first; it != last; ++it) {
            // The repeat stands in for the row going: the key views its path.
            if (found->second == node) {
                Node* standIn = it->second;
                repeats_.erase(it);
                byPath_.erase(found);
                byPath_.emplace(standIn->row.node->path, standIn);
                --repeated_;
                return;
            }
            if (it->second == node) {
                repeats_.erase(it);
                --repeated_;
                return;
            }
        }
    }
    if (found->second == node) byPath_.erase(found);
}

void HierarchyRowSequence::insert(std::size_t at, std::vector<HierarchyRow>& rows, std::size_t from, std::size_t to) {
    if (from >= to) return;
    std::vector<Node*> nodes;
    nodes.reserve(to - from);
    byPath_.reserve(byPath_.size() + (to - from));
    for (std::size_t i = from; i < to; ++i) {
        Node* node = new Node;
        // splitmix64: priorities independent of the rows and of each other.
        std::uint64_t z = (seed_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        node->priority = static_cast<std::uint32_t>(z ^ (z >> 31));
        node->row = std::move(rows[i]);
        nodes.push_back(node);
        remember(node);
    }
    // With `at` equal to size(), the whole tree comes back as `before` and the new rows are
    // appended.
    auto [before, after] = split(root_, at);
    root_ = merge(merge(before, build(nodes)), after);
    root_->parent = nullptr;
}

void HierarchyRowSequence::erase(std::size_t from, std::size_t to) {
    if (from >= to) return;
    auto [before, rest] = split(root_, from);
    auto [gone, after] = split(rest, to - from);
    std::vector<Node*> left{gone};
    while (!left.empty()) {
        Node* node = left.back();
        left.pop_back();
        if (!node) continue;
        // forget reads the path through the row, so it must run before the delete, and while the
        // prim node shown is still alive.
        forget(node);
        left.push_back(node->left);
        left.push_back(node->right);
        delete node;
    }
    root_ = merge(before, after);
    if (root_) root_->parent = nullptr;
}

void HierarchyRowSequence::assign(std::size_t at, HierarchyRow row) {
    Node* node = root_;
    for (;;) {
        const std::size_t before = countOf(node->left);
        if (at < before) {
            node = node->left;
        } else if (at == before) {
            break;
        } else {
            at -= before + 1;
            node = node->right;
        }
    }
    // The index entry is dropped while the row still shows its earlier node; after the move below,
    // forget would look up the new path and leave the earlier key behind.
    forget(node);
    const bool depthChanged = node->row.depth != row.depth;
    node->row = std::move(row);
    remember(node);
    if (!depthChanged) return;
    // The least depth can rise or fall, so each ancestor is recomputed, nearest first.
    for (Node* above = node; above; above = above->parent) update(above);
}

std::size_t HierarchyRowSequence::nextAtOrAbove(std::size_t from, int depth) const {
    const std::size_t found = firstFrom(root_, 0, from, depth);
    // Returning size() lets callers use the result directly as the end of a half-open range.
    return found == npos ? size() : found;
}

std::size_t HierarchyRowSequence::lastAtOrAbove(std::size_t upTo, int depth) const {
    return lastUpTo(root_, 0, upTo, depth);
}

}  // namespace tovel::editor
