#pragma once

// One component property in a card: the override dot and the name in the
// label column (40 % of the width), the editor its kind calls for in the
// rest. The row keeps its editor widgets while the property's identity
// (component type, name and editor kind) stays; `refresh` re-reads the
// drafts, live values and active layer and configures them in place.

#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/inspector/inspector_values.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tovel::editor {

class AssetReferenceField;
class ColorWell;
class EditorModel;
class LiveVectorPropertyFields;
class OverrideDotMenu;
class RetainedNumericControlView;

// Whether an override sits in the model's active edit layer: an override
// layer that names it, or the item's own flag when no layer is named.
bool overrideInActiveLayer(const EditorModel& model, const std::string& overrideLayer, bool ownFlag);

class PropertyRow : public QWidget {
    Q_OBJECT
public:
    PropertyRow(EditorModel& model, const UsdComponent& component, const ComponentProperty& property,
                QWidget* parent);

    PropertyEditorKind editorKind() const { return kind_; }
    void refresh(const UsdComponent& component, const ComponentProperty& property);
    // Whether the row offers "Remove override" now.
    bool offersRemoveOverride() const;
    void removeOverride();

    const std::vector<RetainedNumericControlView*>& numericControls() const { return numeric_; }
    QCheckBox* checkbox() const { return checkbox_; }
    QComboBox* menu() const { return menu_; }
    QLineEdit* textField() const { return text_; }
    ColorWell* colorWell() const { return color_; }
    AssetReferenceField* assetPointerField() const { return pointer_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void build();
    void previewScalar(const std::string& text);
    void commitScalar(const std::string& text);
    // A colour well's text: previewed and committed through the colour path.
    void writeColor(const std::string& text);

    EditorModel& model_;
    UsdComponent component_;
    ComponentProperty property_;
    PropertyEditorKind kind_;
    OverrideDotMenu* dot_ = nullptr;
    QLabel* name_ = nullptr;
    QWidget* editorColumn_ = nullptr;
    std::vector<RetainedNumericControlView*> numeric_;
    QCheckBox* checkbox_ = nullptr;
    QComboBox* menu_ = nullptr;
    QLineEdit* text_ = nullptr;
    ColorWell* color_ = nullptr;
    AssetReferenceField* pointer_ = nullptr;
    LiveVectorPropertyFields* vectorFields_ = nullptr;
};

}  // namespace tovel::editor
