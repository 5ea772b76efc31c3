#pragma once

// The editor's accessibility tree as its probe wrote it (see the editor's
// accessible_tree_probe.hpp): what a screen reader would be told about
// every visible control, with its place on the screen.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QRect>
#include <QString>

namespace tovel::editor::journeys {

struct ProbeNode {
    int role = 0;  // QAccessible::Role
    QString name;
    QString value;
    QString shortcut;  // a menu item's key, as the menu shows it
    int caret = -1;    // a text's cursor position; -1 for other nodes
    int parent = -1;   // the index of the enclosing node; -1 for a window
    QString object;     // the object name, when the node is a widget
    QString className;  // the widget's class
    QRect rect;         // on the screen
    int depth = 0;
    bool focus = false;
    bool offscreen = false;
    bool disabled = false;
    bool selected = false;
    // A viewport's count of the frames it has shown; -1 for other nodes.
    long long framesShown = -1;
};

// A row of a list or tree, a cell, or a menu item.
bool isItem(const ProbeNode& node);
// A row of a list or tree (not a menu's item) named `name`: a hierarchy row.
bool isRow(const ProbeNode& node, const QString& name);
// A menu's item named `name` (not a row that happens to share its name).
bool isMenuItem(const ProbeNode& node, const QString& name);
// The status line of the editor window at `window`: the label along the
// window's bottom edge, at its left.
bool isStatusLine(const ProbeNode& node, const QRect& window);

class ProbeTree {
public:
    static std::optional<ProbeTree> parse(const std::string& json);

    unsigned long long serial() const { return serial_; }
    const std::vector<ProbeNode>& nodes() const { return nodes_; }
    // The first node, in tree order, that `match` accepts and that is on
    // the screen (not scrolled away).
    const ProbeNode* find(const std::function<bool(const ProbeNode&)>& match) const;
    // The same, on the screen or not: every row of a list or tree is in the
    // tree, a row scrolled away too, so "no such row" is seen only here.
    const ProbeNode* findAnywhere(const std::function<bool(const ProbeNode&)>& match) const;
    const ProbeNode* named(const QString& name) const;
    // A row of a list or tree, or a menu item, by its text (on the screen).
    const ProbeNode* item(const QString& text) const;
    // Whether `node` lies inside the widget whose object name is `object`.
    bool inside(const ProbeNode& node, const QString& object) const;
    // One line per node, indented by depth: for failure messages.
    std::string outline() const;

private:
    unsigned long long serial_ = 0;
    std::vector<ProbeNode> nodes_;
};

}  // namespace tovel::editor::journeys
