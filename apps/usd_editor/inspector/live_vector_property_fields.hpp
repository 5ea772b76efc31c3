#pragma once

// The editor of a "vector2" or "vector3" property: one numeric control per
// axis, each with its label. An axis previews and commits the whole vector
// of each edited entity, the edited axis joined with that entity's other
// axes, so dragging Y never resets X, and typing X on a selection leaves
// each entity its own Y and Z. Axes with sliders get a line each (three sliders side by side
// would leave each a few pixels of a narrow inspector); plain fields share
// one line.

#include <cstddef>
#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/records/component_records.hpp"

namespace tovel::editor {

class EditorModel;
class LivePropertyPreviewStore;
class RetainedNumericControlView;

// Shows `text` for the property on every entity it edits, in the viewport
// only; partial texts ("-", "1e"), non-finite numbers and a selection with
// nothing to edit show nothing.
void previewPropertyText(EditorModel& model, const UsdComponent& component, const ComponentProperty& property,
                         const std::string& text);

class LiveVectorPropertyFields : public QWidget {
    Q_OBJECT
public:
    // `labels` holds at least `count` texts.
    LiveVectorPropertyFields(EditorModel& model, const LivePropertyPreviewStore& livePreviews,
                             const UsdComponent& component, const ComponentProperty& property, std::size_t count,
                             std::vector<std::string> labels, QWidget* parent);

    // Re-reads the drafts and the live value for the inspected entity.
    void refresh(const UsdComponent& component, const ComponentProperty& property);
    const std::vector<RetainedNumericControlView*>& controls() const { return controls_; }

private:
    EditorModel& model_;
    const LivePropertyPreviewStore& livePreviews_;
    UsdComponent component_;
    ComponentProperty property_;
    std::size_t count_;
    std::vector<std::string> labels_;
    std::vector<RetainedNumericControlView*> controls_;
};

}  // namespace tovel::editor
