/*
 * Compares store items and carries store and cart items between JSON and their records. The
 * readers fetch members by key and the writers put the same keys, so a key renamed on one side
 * must be renamed on the other for written text to read back. Source and dimensions are read as
 * optional, the rest as required.
 */
#include "apps/usd_editor/records/store_records.hpp"

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

bool StoreCatalogItem::operator==(const StoreCatalogItem& other) const {
  // Settles presence first, so that `*other.source` below is read only when both sides hold a
  // text. With one side unset the comparison ends here; with both unset, `!source` passes without
  // touching either value.
  if (source.has_value() != other.source.has_value()) return false;
  return canonicallyEquivalent(uri, other.uri) && canonicallyEquivalent(name, other.name) &&
         canonicallyEquivalent(kind, other.kind) && canonicallyEquivalent(description, other.description) &&
         (!source || canonicallyEquivalent(*source, *other.source)) && price == other.price &&
         dimensions == other.dimensions;
}

void from_json(const Json& json, StoreCatalogItem& out) {
  const ObjectReader in(json);
  in.required("uri", out.uri);
  in.required("name", out.name);
  in.required("kind", out.kind);
  in.required("description", out.description);
  in.optional("source", out.source);
  in.required("price", out.price);
  in.optional("dimensions", out.dimensions);
}

void from_json(const Json& json, CartItem& out) {
  const ObjectReader in(json);
  in.required("uri", out.uri);
  in.required("name", out.name);
  in.required("kind", out.kind);
  in.required("price", out.price);
  in.required("usages", out.usages);
}

void to_json(OrderedJson& json, const StoreCatalogItem& in) {
  ObjectWriter out(json);
  out.put("uri", in.uri);
  out.put("name", in.name);
  out.put("kind", in.kind);
  out.put("description", in.description);
  out.put("source", in.source);
  out.put("price", in.price);
  out.put("dimensions", in.dimensions);
}

void to_json(OrderedJson& json, const CartItem& in) {
  ObjectWriter out(json);
  out.put("uri", in.uri);
  out.put("name", in.name);
  out.put("kind", in.kind);
  out.put("price", in.price);
  out.put("usages", in.usages);
}

}  // namespace tovel::editor
