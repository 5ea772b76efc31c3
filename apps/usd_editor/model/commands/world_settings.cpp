/*
 * Resolves world settings for display and turns changes to them into edits that show before they
 * are accepted. The setting name ties the sources together: live values are keyed by entity,
 * component type and name, drafts by the bare name, and stage attributes by the name after
 * "tovel:". Colours and switches go through a deferred commit, while a finished number cancels the
 * waiting one and queues itself. The drafts set by these writers keep the chosen value readable
 * when no live value is there.
 */
#include "apps/usd_editor/model/commands/world_settings.hpp"

#include <algorithm>
#include <cctype>
#include <functional>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/property_commit_rules.hpp"
#include "apps/usd_editor/model/write/property_drafts.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"
#include "libs/base/number_text.hpp"

namespace tovel::editor {
namespace {

// Null when either the prim or the attribute is missing. The pointer leads into the prim's own
// list, so use it before the stage changes and do not store it.
const UsdAttribute* worldAttribute(const EditorModel& model, const std::string& name) {
    const UsdPrimDetail* world = model.prim(kWorldEntity);
    if (!world) return nullptr;
    const std::string attributeName = "tovel:" + name;
    const auto found = std::find_if(world->attributes.begin(), world->attributes.end(),
                                    [&](const UsdAttribute& attribute) { return attribute.name == attributeName; });
    return found == world->attributes.end() ? nullptr : &*found;
}

std::optional<std::string> liveWorldValue(const EditorModel& model, const std::string& name) {
    return model.livePropertyPreviews().value(kWorldEntity, kWorldSettingsType, name);
}

// An empty draft is still a draft: it comes back as an empty string, not as nullopt, and so hides
// the attribute.
std::optional<std::string> worldDraft(const EditorModel& model, const std::string& name) {
    const auto found = model.worldDrafts().find(name);
    if (found == model.worldDrafts().end()) return std::nullopt;
    return found->second;
}

constexpr const char* kWorldStatusLabel = "world setting";

// Live value and viewport preview now; after the per-setting delay the
// optional prepare step, then the edit.
void updateOptimisticWorldProperty(EditorModel& model, const std::string& name, const std::string& value,
                                   std::function<void()> prepareCommit) {
    // The key holds the setting name, as in "world|ambientColor", so a burst on one setting does
    // not disturb the pending commit of another.
    model.propertyDrafts().updateOptimisticComponentProperty({kWorldEntity}, kWorldSettingsType, name, value,
                                                             "world|" + name, kWorldStatusLabel,
                                                             std::move(prepareCommit));
}

// The attribute type a setting gets when the local stage has none yet.
std::string worldAttributeType(const std::string& name) {
    // A name not listed here is taken for a colour, so a new switch or number setting needs its
    // own case.
    if (name == "ambientOcclusionEnabled" || name == "shadowsEnabled") return "bool";
    if (name == "ambientOcclusionStrength") return "float";
    return "color3f";
}

}  // namespace

bool readsAsTrue(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return lower == "true" || lower == "1" || lower == "yes" || lower == "on";
}

std::string worldColorValue(const EditorModel& model, const std::string& name) {
    // Live and draft texts are returned as they stand; only the attribute below is parsed and
    // written anew.
    if (auto live = liveWorldValue(model, name)) return *live;
    if (auto draft = worldDraft(model, name)) return *draft;
    if (const UsdAttribute* attribute = worldAttribute(model, name)) {
        const std::vector<double> numbers = parseNumberList(attribute->value);
        // Numbers after the third are dropped, so 0.5, 0.25, 1, 1 reads as "0.5,0.25,1". With
        // fewer than three, the default below is used.
        if (numbers.size() >= 3) {
            return general6_text(numbers[0]) + "," + general6_text(numbers[1]) + "," + general6_text(numbers[2]);
        }
    }
    if (name == "backgroundColor") return "0.03,0.035,0.045";
    if (name == "ambientColor") return "0.16,0.16,0.16";
    return "1,1,1";
}

// Asks for no live value, since updateWorldBool stores the draft at once. The fallback is for a
// missing attribute only; one with unrecognised text reads as false.
bool worldBoolValue(const EditorModel& model, const std::string& name, bool fallback) {
    if (auto draft = worldDraft(model, name)) return readsAsTrue(*draft);
    if (const UsdAttribute* attribute = worldAttribute(model, name)) return readsAsTrue(attribute->value);
    return fallback;
}

double worldNumberValue(const EditorModel& model, const std::string& name, double fallback) {
    if (auto live = liveWorldValue(model, name)) {
        // A live value or draft that is not a number is passed over, and the next source is tried.
        if (auto number = parseDecimalNumber(*live)) return *number;
    }
    if (auto draft = worldDraft(model, name)) {
        if (auto number = parseDecimalNumber(*draft)) return *number;
    }
    if (const UsdAttribute* attribute = worldAttribute(model, name)) {
        const std::vector<double> numbers = parseNumberList(attribute->value);
        // An attribute ends the search: its first number counts, and one without numbers gives the
        // fallback.
        return numbers.empty() ? fallback : numbers.front();
    }
    return fallback;
}

void updateWorldColor(EditorModel& model, const std::string& name, const std::string& value) {
    const std::optional<std::string> normalized = validNormalizedValue(value, "vector3");
    if (!normalized) return;
    // The draft is set in the prepare step, just before the commit, so a burst of changes leaves
    // one draft; until then readers have the live value. Name and value are captured by copy
    // because the step runs later, but the model is held by reference and must outlive it.
    updateOptimisticWorldProperty(model, name, *normalized, [&model, name, value = *normalized] {
        model.draftsStore().setWorldDraft(name, value);
    });
}

void updateWorldBool(EditorModel& model, const std::string& name, bool enabled) {
    const std::string value = enabled ? "true" : "false";
    // Set before the commit delay, because worldBoolValue would otherwise show the old state until
    // then. The empty function below means there is nothing left to prepare.
    model.draftsStore().setWorldDraft(name, value);
    updateOptimisticWorldProperty(model, name, value, {});
}

void commitRetainedWorldNumber(EditorModel& model, const std::string& name, double value, double lower,
                               double upper) {
    // Expects lower to be no greater than upper. With the range 0 to 1, 1.4 becomes 1, and the
    // equality turns a negative zero into plain 0, so "-0" is never written.
    if (value <= lower) value = lower;
    if (value > upper) value = upper;
    const std::string text = general6_text(value);
    // Drops the slider's waiting commit, which could otherwise queue an older value after this
    // one.
    model.deferredTasks().cancelDeferredPropertyCommit(sliderCommitKey(kWorldSettingsType, name, {kWorldEntity}));
    model.draftsStore().setWorldDraft(name, text);
    LivePropertyPreviewStore& live = model.livePropertyPreviewStore();
    // The gesture is over, so the value is published directly and not left to a scheduled publish.
    live.pendingValues[livePropertyPreviewKey(kWorldEntity, kWorldSettingsType, name)] = text;
    live.publishPendingValues();
    model.publishViewportPropertyPreview({kWorldEntity}, kWorldSettingsType, name, text, false);
    model.propertyDrafts().queueComponentSets({kWorldEntity}, kWorldSettingsType, name, text, kWorldStatusLabel);
}

void updateWorldAttribute(EditorModel& model, const std::string& name, const std::string& value) {
    const UsdPrimDetail* world = model.prim(kWorldEntity);
    if (!world) return;
    // The prim is read-only here, so the change is made in a copy of its attributes, and the whole
    // list is handed back at the end.
    std::vector<UsdAttribute> attributes = world->attributes;
    const std::string attributeName = "tovel:" + name;
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [&](const UsdAttribute& attribute) { return attribute.name == attributeName; });
    if (found != attributes.end()) {
        // An existing attribute keeps its type; only one added below gets the type from
        // worldAttributeType.
        found->value = value;
        found->overridden = true;
    } else {
        UsdAttribute added;
        added.name = attributeName;
        added.type = worldAttributeType(name);
        added.value = value;
        added.overridden = true;
        attributes.push_back(std::move(added));
    }
    model.stageStore().replacePrimAttributes(kWorldEntity, attributes);
}

}  // namespace tovel::editor
