#include "apps/usd_editor/app/probe/accessible_tree_probe.hpp"

#include <signal.h>

#include <cstdlib>
#include <span>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAbstractItemView>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <QWidget>

#include "apps/usd_editor/app/quit_signals.hpp"
#include "libs/base/atomic_file.hpp"

namespace tovel::editor {
namespace {

// A list view exposes every row, shown or not; a tree deeper than this is
// a loop in some interface, not a window.
constexpr int kDepthCap = 64;

QJsonObject rectangle(QJsonObject entry, const QRect& rect) {
    entry["x"] = rect.x();
    entry["y"] = rect.y();
    entry["w"] = rect.width();
    entry["h"] = rect.height();
    return entry;
}

// An item view's rows straight from the view: Qt's accessible rows are
// cached by row number, and the cache hears of a model change only while a
// screen reader is connected, so after an insertion it names the old rows.
//
// A view that draws its own selection (no selection model of Qt's) answers
// it through the model's role named "selected".
void describeRows(const QAbstractItemView& view, const QModelIndex& parent, int depth, QJsonArray& out) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) return;
    const int selectedRole = model->roleNames().key("selected", -1);
    const QRect visible(view.viewport()->mapToGlobal(QPoint(0, 0)), view.viewport()->size());
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QRect rect(view.viewport()->mapToGlobal(view.visualRect(index).topLeft()), view.visualRect(index).size());
        QJsonObject entry;
        entry["role"] = static_cast<int>(QAccessible::ListItem);
        entry["name"] = index.data(Qt::DisplayRole).toString();
        entry["value"] = QString();
        entry["depth"] = depth;
        if (rect.isEmpty() || !visible.intersects(rect)) entry["offscreen"] = true;
        if ((view.selectionModel() != nullptr && view.selectionModel()->isSelected(index)) ||
            (selectedRole >= 0 && index.data(selectedRole).toBool())) {
            entry["selected"] = true;
        }
        out.append(rectangle(entry, rect));
        describeRows(view, index, depth + 1, out);
    }
}

void describe(QAccessibleInterface* node, const QWidget* focus, int depth, QJsonArray& out) {
    if (node == nullptr || !node->isValid() || depth > kDepthCap) return;
    const QAccessible::State state = node->state();
    if (state.invisible) return;
    const QRect rect = node->rect();
    QJsonObject entry;
    entry["role"] = static_cast<int>(node->role());
    entry["name"] = node->text(QAccessible::Name);
    entry["value"] = node->text(QAccessible::Value);
    entry["x"] = rect.x();
    entry["y"] = rect.y();
    entry["w"] = rect.width();
    entry["h"] = rect.height();
    entry["depth"] = depth;
    if (const QString shortcut = node->text(QAccessible::Accelerator); !shortcut.isEmpty()) entry["shortcut"] = shortcut;
    if (QAccessibleTextInterface* text = node->textInterface()) entry["caret"] = text->cursorPosition();
    if (state.offscreen) entry["offscreen"] = true;
    if (state.disabled) entry["disabled"] = true;
    if (state.selected) entry["selected"] = true;
    if (QObject* object = node->object()) {
        entry["object"] = object->objectName();
        entry["class"] = QString::fromLatin1(object->metaObject()->className());
        if (object == focus) entry["focus"] = true;
        // A viewport says how many frames it has shown: the screen alone
        // cannot tell a view drawing the same picture again from an idle one.
        if (const QVariant frames = object->property("framesShown"); frames.isValid()) {
            entry["framesShown"] = frames.toLongLong();
        }
    }
    out.append(entry);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(node->object())) {
        describeRows(*view, view->rootIndex(), depth + 1, out);
        return;
    }
    const int children = node->childCount();
    for (int index = 0; index < children; ++index) describe(node->child(index), focus, depth + 1, out);
}

void writeProbe(unsigned long long serial) {
    const char* path = std::getenv("TOVEL_EDITOR_PROBE");
    if (path == nullptr || *path == '\0') return;
    const std::string document = accessibleTreeDocument(serial);
    const auto bytes = std::as_bytes(std::span(document.data(), document.size()));
    (void)write_file_atomically(std::filesystem::path(path), bytes);
}

}  // namespace

std::string accessibleTreeDocument(unsigned long long serial) {
    QJsonArray nodes;
    const QWidget* focus = QApplication::focusWidget();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        describe(QAccessible::queryAccessibleInterface(window), focus, 0, nodes);
    }
    QJsonObject root;
    root["serial"] = static_cast<qint64>(serial);
    root["nodes"] = nodes;
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

void installAccessibleTreeProbe(QCoreApplication& application) {
    const char* path = std::getenv("TOVEL_EDITOR_PROBE");
    if (path == nullptr || *path == '\0') return;
    if (!onSignalsInEventLoop(application, {SIGUSR1}, [] {
            static unsigned long long serial = 0;
            writeProbe(++serial);
        })) {
        return;
    }
    // The first document (serial 0, before any window) says the handler is
    // there: a SIGUSR1 sent earlier would have ended the editor.
    writeProbe(0);
}

}  // namespace tovel::editor
