#pragma once

// The inspector's pure rules: which editor a property gets, slider ranges,
// partial and strict number text, colour text, token and script-module
// lists and the index a component header drop asks for. No state, no Qt
// widgets: every row calls these on every refresh.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/component_records.hpp"
#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/records/asset_record.hpp"

namespace tovel::editor {

struct InspectorSliderSpec {
    double min = 0;
    double max = 1;
    double step = 1;
    bool operator==(const InspectorSliderSpec&) const = default;
};

// Transform never gets a slider; a valid declared slider wins; then the
// built-in table of known properties; else none.
std::optional<InspectorSliderSpec> inspectorSliderSpec(const UsdComponent& component,
                                                       const ComponentProperty& property,
                                                       std::optional<int> axisIndex);

// The empty text, a sign, a dot, "1e-" and every other beginning of a plain
// or scientific number; nothing else.
bool isPartialNumericEntry(std::string_view text);
// The whole text as one number in the C locale; none for empty text,
// leading white space or anything left over. Infinite results are returned
// ("1e999" is inf): callers that send a value keep only finite ones.
std::optional<double> parseStrictNumber(std::string_view text);
// Trimmed texts: identical, or both strict numbers within 1e-7.
bool valuesEquivalent(std::string_view a, std::string_view b);

// Clamped to [min, max], then to the grid min + n * step (halves away from
// zero) when the step is finite and positive.
double snappedSliderValue(double value, double min, double max, std::optional<double> step);

struct SrgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const SrgbColor&) const = default;
};
// Comma pieces that read as finite numbers, in order; a missing channel is
// 1; each channel clamped to 0..1.
SrgbColor colorFromVectorString(std::string_view text);
// Red, green and blue clamped and in "%.6g", joined by ",".
std::string vectorString(const SrgbColor& color);

// "asset:Mesh" -> "mesh"; none for "asset:" alone or any other kind.
std::optional<std::string> assetPointerKind(const ComponentProperty& property);
bool isColorProperty(const ComponentProperty& property);

// In dispatch order: the first that applies wins.
enum class PropertyEditorKind {
    scriptModule,
    assetPointer,
    colorWell,
    optionsMenu,
    vectorFields,
    checkbox,
    tokenMenu,
    numberWithSlider,
    numberField,
    textField,
};
PropertyEditorKind propertyEditorKind(const UsdComponent& component, const ComponentProperty& property);

// The fixed token list of a known token property; empty otherwise.
std::vector<std::string> tokenOptions(std::string_view componentType, std::string_view propertyName);
// The stage's script assets (kind compared without case) plus the current
// module, without empties and duplicates, in file-browser order.
std::vector<std::string> scriptModuleOptions(const std::vector<UsdAsset>& stageAssets, std::string_view current);

// What an asset pointer row shows: "None" for blank text; else the name of
// the store item, stage asset (by path, source or decimal id) or project
// asset the trimmed value names; else a path's last component; else the
// trimmed value.
std::string assetPointerLabel(std::string_view value, const std::vector<UsdAsset>& stageAssets,
                              const EditorClientDocumentSnapshot& snapshot);

// The visible index a header drop asks for: the target's index, plus one on
// the lower half, minus one when the dragged card sat above it. None for a
// drop on itself or a type not in the list.
std::optional<int> componentReorderDropIndex(const std::vector<UsdComponent>& components, std::string_view dragged,
                                             std::string_view target, bool belowMiddle);

}  // namespace tovel::editor
