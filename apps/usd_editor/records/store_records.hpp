#pragma once

// The asset store's offer and the items previewed in the scene, as the stage
// report carries them, and the two editor-side holders of a store item.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

struct StoreCatalogItem {
  std::string uri;
  std::string name;
  std::string kind;
  std::string description;
  std::optional<std::string> source;
  double price = 0.0;
  // A mesh item's box, centred on its origin; none for other items.
  std::optional<std::vector<double>> dimensions{};

  const std::string& id() const { return uri; }
  // Texts compare by canonical equivalence; no source never equals "".
  bool operator==(const StoreCatalogItem& other) const;
};

struct CartItem {
  std::string uri;
  std::string name;
  std::string kind;
  double price = 0.0;
  std::vector<std::string> usages;

  const std::string& id() const { return uri; }
  bool operator==(const CartItem&) const = default;
};

struct StoreScenePreview {
  StoreCatalogItem item;
  std::string primPath;

  const std::string& id() const { return primPath; }
  bool operator==(const StoreScenePreview&) const = default;
};

struct StorePresentationRecord {
  StoreCatalogItem item;

  bool operator==(const StorePresentationRecord&) const = default;
};

void from_json(const Json& json, StoreCatalogItem& out);
void from_json(const Json& json, CartItem& out);
void to_json(OrderedJson& json, const StoreCatalogItem& in);
void to_json(OrderedJson& json, const CartItem& in);

}  // namespace tovel::editor
