#pragma once

// The inspected prim's raw USD attributes, read-only, behind a disclosure
// header ("Attributes", collapsed until the user opens it, then open for
// every prim until closed). Each row carries the override dot; an override
// in the active layer can be removed from the dot or the row's menu, which
// queues a raw property reset of the primary prim. Identity rows (Active or
// Selection, Entity Path, Stable Entity ID) close the list.

#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/inspector/inspector_view_state.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tovel::editor {

class EditorModel;
class OverrideDotMenu;

class AttributeRow : public QWidget {
    Q_OBJECT
public:
    AttributeRow(EditorModel& model, QWidget* parent);
    // No reset when `resettable` is false (instance proxies, several prims).
    void setAttribute(const UsdAttribute& attribute, bool resettable, bool multiple);
    void setIdentity(const QString& label, const QString& value);
    const UsdAttribute& attribute() const { return attribute_; }
    bool offersRemoveOverride() const;
    void removeOverride();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    EditorModel& model_;
    UsdAttribute attribute_;
    bool resettable_ = false;
    bool multiple_ = false;
    OverrideDotMenu* dot_;
    QLabel* name_;
    QLabel* type_;
    QLabel* value_;
};

class AttributesSection : public QWidget {
    Q_OBJECT
public:
    AttributesSection(EditorModel& model, InspectorViewState& state, QWidget* parent);
    void refresh(const UsdPrimDetail& prim);
    QToolButton* header() const { return header_; }
    const std::vector<AttributeRow*>& attributeRows() const { return rows_; }
    AttributeRow* attributeRow(const std::string& name) const;

private:
    EditorModel& model_;
    InspectorViewState& state_;
    QToolButton* header_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    std::vector<AttributeRow*> rows_;
    std::vector<AttributeRow*> identityRows_;
    QWidget* separator_;
};

}  // namespace tovel::editor
