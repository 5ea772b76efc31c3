/*
 * Turns one line of JSON from the client into a struct of optional fields. The line must be an
 * object with a text "type"; after that, small readers look up each known key and fill its field
 * if it is there. A reader that meets a wrong type throws, and decode catches that and returns
 * nothing, so no exception of this kind leaves it. Which fields a given type needs is not checked
 * here.
 */
#include "apps/usd_editor/viewport/viewport_client_line.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace tovel::editor {
namespace {

using Json = nlohmann::json;

// Thrown inside decode only; turns a wrong type into "does not decode".
struct WrongType {};

// Missing and null both give nullptr, which the readers take as "leave the field empty". The
// pointer refers into the object and is valid only as long as that lives.
const Json* field(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// The parser stores whole numbers from 0 up as unsigned, so -1 and 1.5 fail the type check. The
// range check comes before the cast: 4294967296 read into a 32-bit field throws, where the cast
// alone would give 0.
template <typename Unsigned>
void readUnsigned(const Json& object, const char* key, std::optional<Unsigned>& out) {
    const Json* value = field(object, key);
    if (value == nullptr) return;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > std::numeric_limits<Unsigned>::max()) throw WrongType{};
        out = static_cast<Unsigned>(number);
        return;
    }
    throw WrongType{};  // negative, fractional, or not a number
}

// Whole numbers are accepted too, so a scaleFactor written as 2 becomes 2.0.
void readDouble(const Json& object, const char* key, std::optional<double>& out) {
    const Json* value = field(object, key);
    if (value == nullptr) return;
    if (!value->is_number()) throw WrongType{};
    out = value->get<double>();
}

void readText(const Json& object, const char* key, std::optional<std::string>& out) {
    const Json* value = field(object, key);
    if (value == nullptr) return;
    if (!value->is_string()) throw WrongType{};
    out = value->get<std::string>();
}

void readFlag(const Json& object, const char* key, std::optional<bool>& out) {
    const Json* value = field(object, key);
    if (value == nullptr) return;
    if (!value->is_boolean()) throw WrongType{};
    out = value->get<bool>();
}

void readDoubles(const Json& object, const char* key, std::optional<std::vector<double>>& out) {
    const Json* value = field(object, key);
    if (value == nullptr) return;
    if (!value->is_array()) throw WrongType{};
    // Collected apart from the result, so the field is set only once every element has passed. An
    // empty array gives an empty list, which differs from a missing field.
    std::vector<double> numbers;
    numbers.reserve(value->size());
    for (const Json& element : *value) {
        if (!element.is_number()) throw WrongType{};
        numbers.push_back(element.get<double>());
    }
    out = std::move(numbers);
}

void readTexts(const Json& object, const char* key, std::optional<std::vector<std::string>>& out) {
    const Json* value = field(object, key);
    if (value == nullptr) return;
    if (!value->is_array()) throw WrongType{};
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const Json& element : *value) {
        if (!element.is_string()) throw WrongType{};
        texts.push_back(element.get<std::string>());
    }
    out = std::move(texts);
}

}  // namespace

std::optional<ViewportClientLine> ViewportClientLine::decode(std::string_view line) {
    // The last argument turns parse exceptions off; bad text gives a discarded value instead. The
    // object check is still needed, since "[1]" is valid JSON but has no keys.
    const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    const Json* type = field(object, "type");
    if (type == nullptr || !type->is_string()) return std::nullopt;
    ViewportClientLine decoded;
    decoded.type = type->get<std::string>();
    try {
        readUnsigned(object, "frameIndex", decoded.frameIndex);
        readUnsigned(object, "surfaceId", decoded.surfaceId);
        readUnsigned(object, "widthPx", decoded.widthPx);
        readUnsigned(object, "heightPx", decoded.heightPx);
        readDouble(object, "scaleFactor", decoded.scaleFactor);
        readText(object, "pixelFormat", decoded.pixelFormat);
        readUnsigned(object, "simulationCommandSerial", decoded.simulationCommandSerial);
        readText(object, "message", decoded.message);
        readText(object, "entityPath", decoded.entityPath);
        readTexts(object, "entityPaths", decoded.entityPaths);
        readText(object, "propertyName", decoded.propertyName);
        readDoubles(object, "values", decoded.values);
        readText(object, "previewSessionId", decoded.previewSessionId);
        readFlag(object, "final", decoded.final);
        readFlag(object, "duplicateRequested", decoded.duplicateRequested);
        readText(object, "markers", decoded.markers);
        readText(object, "parentPath", decoded.parentPath);
        readFlag(object, "valid", decoded.valid);
        readDoubles(object, "translation", decoded.translation);
        readDoubles(object, "surfacePosition", decoded.surfacePosition);
        readDoubles(object, "surfaceNormal", decoded.surfaceNormal);
        readText(object, "requestId", decoded.requestId);
        readDouble(object, "targetX", decoded.targetX);
        readDouble(object, "targetY", decoded.targetY);
        readDouble(object, "targetZ", decoded.targetZ);
        readDouble(object, "yaw", decoded.yaw);
        readDouble(object, "pitch", decoded.pitch);
        readDouble(object, "distance", decoded.distance);
    } catch (const WrongType&) {
        // One wrong field refuses the whole line, and the fields read before it are dropped with
        // it.
        return std::nullopt;
    }
    return decoded;
}

}  // namespace tovel::editor
