/*
 * Turns the probe's JSON into a flat list of nodes in tree order and answers questions about it.
 * Parsing works out each node's parent index from the depths, and the ancestor check later climbs
 * those indices. Lookups take the first match in list order and return a pointer into the tree's
 * own list, so the tree must outlive what they return. The free predicates classify a single node
 * and can be passed to the lookups inside a lambda.
 */
#include "apps/usd_editor/journeys/probe_tree.hpp"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tovel::editor::journeys {

bool isItem(const ProbeNode& node) {
    const auto role = static_cast<QAccessible::Role>(node.role);
    return role == QAccessible::ListItem || role == QAccessible::TreeItem || role == QAccessible::Cell ||
           role == QAccessible::MenuItem;
}

bool isRow(const ProbeNode& node, const QString& name) {
    // Menu items and cells are left out, so a menu entry with the same text cannot pass for a row.
    const auto role = static_cast<QAccessible::Role>(node.role);
    return (role == QAccessible::ListItem || role == QAccessible::TreeItem) && node.name == name;
}

bool isMenuItem(const ProbeNode& node, const QString& name) {
    return static_cast<QAccessible::Role>(node.role) == QAccessible::MenuItem && node.name == name;
}

bool isStatusLine(const ProbeNode& node, const QRect& window) {
    // The label's bottom edge may sit up to 4 pixels above the window's: with the window ending at
    // 799, 795 is accepted and 794 is not.
    return node.className == "QLabel" && node.rect.bottom() >= window.bottom() - 4 && node.rect.left() < 20;
}

std::optional<ProbeTree> ProbeTree::parse(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // Malformed text and a root that is not an object both give nullopt. Past this point nothing
    // fails: a missing field takes its default.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    ProbeTree tree;
    const QJsonObject root = document.object();
    tree.serial_ = static_cast<unsigned long long>(root["serial"].toInteger());
    for (const QJsonValue& value : root["nodes"].toArray()) {
        const QJsonObject entry = value.toObject();
        ProbeNode node;
        node.role = entry["role"].toInt();
        node.name = entry["name"].toString();
        node.value = entry["value"].toString();
        node.shortcut = entry["shortcut"].toString();
        // The explicit -1 keeps "no caret" apart from a caret at position 0; the frame count below
        // does the same.
        node.caret = entry["caret"].toInt(-1);
        node.framesShown = entry["framesShown"].toInteger(-1);
        node.object = entry["object"].toString();
        node.className = entry["class"].toString();
        node.rect = QRect(entry["x"].toInt(), entry["y"].toInt(), entry["w"].toInt(), entry["h"].toInt());
        node.depth = entry["depth"].toInt();
        node.focus = entry["focus"].toBool();
        node.offscreen = entry["offscreen"].toBool();
        node.disabled = entry["disabled"].toBool();
        node.selected = entry["selected"].toBool();
        // Tree order: the parent is the last node seen one level up.
        for (int index = static_cast<int>(tree.nodes_.size()) - 1; index >= 0 && node.depth > 0; --index) {
            // For depths 0, 1, 2, 1 the last node skips indices 2 and 1 and stops at 0. A node
            // with no match keeps parent -1.
            if (tree.nodes_[static_cast<std::size_t>(index)].depth == node.depth - 1) {
                node.parent = index;
                break;
            }
        }
        // Added after the search, so a parent's index is always smaller than its child's and a
        // climb through parents must end.
        tree.nodes_.push_back(std::move(node));
    }
    return tree;
}

const ProbeNode* ProbeTree::find(const std::function<bool(const ProbeNode&)>& match) const {
    for (const ProbeNode& node : nodes_) {
        // An empty rectangle is refused as well, since such a node has no place on the screen to
        // click or look at.
        if (!node.offscreen && !node.rect.isEmpty() && match(node)) return &node;
    }
    return nullptr;
}

const ProbeNode* ProbeTree::findAnywhere(const std::function<bool(const ProbeNode&)>& match) const {
    for (const ProbeNode& node : nodes_) {
        if (match(node)) return &node;
    }
    return nullptr;
}

const ProbeNode* ProbeTree::named(const QString& name) const {
    return find([&name](const ProbeNode& node) { return node.name == name; });
}

bool ProbeTree::inside(const ProbeNode& node, const QString& object) const {
    // The climb starts at the parent, so a node does not count as inside itself.
    for (int at = node.parent; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent) {
        if (nodes_[static_cast<std::size_t>(at)].object == object) return true;
    }
    return false;
}

const ProbeNode* ProbeTree::item(const QString& text) const {
    return find([&text](const ProbeNode& node) {
        // Text may be followed by a tab and more: "Copy" matches "Copy" and "Copy\tCtrl+C", but
        // not "Copy All".
        return isItem(node) && (node.name == text || node.name.startsWith(text + QStringLiteral("\t")));
    });
}

std::string ProbeTree::outline() const {
    std::string text;
    for (const ProbeNode& node : nodes_) {
        // Skipping a node does not skip its children, and the indent comes from the stored depth,
        // so a shown child may stand deeper than the line above it.
        if (node.offscreen) continue;
        text += std::string(static_cast<std::size_t>(node.depth) * 2, ' ');
        text += "role=" + std::to_string(node.role) + " name=\"" + node.name.toStdString() + "\"";
        if (!node.value.isEmpty()) text += " value=\"" + node.value.toStdString() + "\"";
        if (!node.object.isEmpty()) text += " object=" + node.object.toStdString();
        if (!node.className.isEmpty()) text += " class=" + node.className.toStdString();
        text += " at " + std::to_string(node.rect.x()) + "," + std::to_string(node.rect.y()) + " " +
                std::to_string(node.rect.width()) + "x" + std::to_string(node.rect.height());
        if (node.focus) text += " [focus]";
        text += "\n";
    }
    return text;
}

}  // namespace tovel::editor::journeys
