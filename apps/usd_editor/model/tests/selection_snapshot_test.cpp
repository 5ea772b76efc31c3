// The inspector's selection snapshot, store previews, and reconciling the
// scene selection and pending created assets with a new stage.

#include <memory>

#include <gtest/gtest.h>

#include "apps/usd_editor/model/stores/selection_snapshot.hpp"

namespace tovel::editor {
namespace {

// Feeds small hand-made stages to the functions that work out what the inspector shows, and
// compares the plain values they return. The builders make prims, components and attributes;
// Fixture files the prims under their paths and hands out a StageIndexView over them. The snapshot
// and the common attributes take that view with a primary path and a list of selected paths, while
// storePreview takes one prim and the store table. No model, session or Qt application is needed.
ComponentProperty property(const std::string& name, const std::string& kind, const std::string& value = "") {
    ComponentProperty p;
    p.name = name;
    p.kind = kind;
    p.value = value;
    return p;
}

UsdComponent component(const std::string& type, std::vector<ComponentProperty> properties = {}) {
    UsdComponent c;
    c.type = type;
    c.properties = std::move(properties);
    return c;
}

// An empty entity path means that the prim names no entity; the "entity" badge can still make it
// one.
UsdPrimDetail detail(const std::string& path, const std::string& entityPath, std::vector<UsdComponent> components = {},
                     std::vector<std::string> badges = {}) {
    UsdPrimDetail d;
    d.path = path;
    d.entityPath = entityPath;
    d.components = std::move(components);
    d.badges = std::move(badges);
    return d;
}

UsdAttribute attribute(const std::string& name, const std::string& type, const std::string& value) {
    UsdAttribute a;
    a.name = name;
    a.type = type;
    a.value = value;
    return a;
}

// Holds the tables, the catalogue and the indexes together, so everything a view is built from
// lives as long as the fixture.
struct Fixture {
    TextMap<UsdPrimDetail> byPath;
    TextMap<UsdPrimDetail> byEntity;
    // The types that can be offered. The expected catalogues below are this list, in this order,
    // less the types already held.
    std::vector<UsdComponent> catalog{component("Name"), component("Light"), component("Mover"), component("Body")};
    TextMap<StoreCatalogItem> store;

    // Adding the same path again replaces the prim. A prim without an entity path is filed by path
    // alone, so an entity lookup cannot find it.
    void add(const UsdPrimDetail& d) {
        byPath[d.path] = d;
        if (!d.entityPath.empty()) byEntity[d.entityPath] = d;
    }
    // The store's index over a table of its own.
    StageIndexView view() {
        // Built anew on each call, so a view taken after add() includes the added prims; an
        // earlier view should not be relied on after a later call.
        byPathIndex = StagePrimIndex::holding(byPath);
        byEntityIndex = StagePrimIndex::holding(byEntity);
        return {byPathIndex, byEntityIndex, catalog, store};
    }
    // Members and not locals of view(), so that they outlive the call that fills them.
    StagePrimIndex byPathIndex;
    StagePrimIndex byEntityIndex;
};

TEST(SelectionSnapshot, EntitiesComponentsAndCatalogue) {
    Fixture f;
    // Shares Mover with /World/B, but "mode" is a token here and a number there; that mismatch is
    // what the two-entity case turns on.
    f.add(detail("/World/A", "/e/A",
                 {component("Name"), component("Mover", {property("speed", "number"), property("mode", "token")}),
                  component("Light")}));
    f.add(detail("/World/B", "/e/B",
                 {component("Mover", {property("speed", "number"), property("mode", "number")}), component("Body")}));
    f.add(detail("/World/Own", "", {component("Light")}, {"entity"}));
    f.add(detail("/World/Plain", ""));

    // Nothing found: an empty snapshot.
    EXPECT_EQ(selectionSnapshot(f.view(), "/nowhere", {}), EditorSelectionSnapshot{});
    // One entity: its components but "Name"; the catalogue offers "Name" still.
    const auto one = selectionSnapshot(f.view(), "/World/A", {"/World/A", "/World/A"});
    // /World/A was passed twice, yet its entity is listed once.
    EXPECT_EQ(one.entityPaths, std::vector<std::string>{"/e/A"});
    ASSERT_EQ(one.components.size(), 2u);
    EXPECT_EQ(one.components[0].type, "Mover");
    std::vector<std::string> offered;
    for (const auto& c : one.availableCatalog) offered.push_back(c.type);
    // Light and Mover are held, which leaves Name and Body from the catalogue of four.
    EXPECT_EQ(offered, (std::vector<std::string>{"Name", "Body"}));
    // Two entities: shared types, shared properties by name and kind; catalogue minus every type held.
    const auto two = selectionSnapshot(f.view(), "/World/A", {"/World/A", "/World/B"});
    // Mover is the one type that both have, and of its properties only "speed" agrees in name and
    // kind.
    ASSERT_EQ(two.components.size(), 1u);
    ASSERT_EQ(two.components[0].properties.size(), 1u);
    EXPECT_EQ(two.components[0].properties[0].name, "speed");
    offered.clear();
    for (const auto& c : two.availableCatalog) offered.push_back(c.type);
    // A holds Name, Mover and Light and B adds Body, so nothing is left. Unlike the single entity,
    // Name counts as held here.
    EXPECT_TRUE(offered.empty()) << offered.size();
    // A prim with the badge "entity" is its own entity; a prim of no entity has none.
    EXPECT_EQ(selectionSnapshot(f.view(), "/World/Own", {}).entityPath, "/World/Own");
    const auto plain = selectionSnapshot(f.view(), "/World/Plain", {});
    EXPECT_TRUE(plain.entityPaths.empty());
    // Without an entity there is nothing to add components to, so the catalogue is empty instead
    // of complete.
    EXPECT_TRUE(plain.availableCatalog.empty());
}

// An attribute is common when name and type agree; the value may differ. "size" is float on both
// and keeps the 1 of /A, "color" differs in type, and "x" is missing from /B.
TEST(SelectionSnapshot, CommonAttributesKeepTheFirstPrimsValues) {
    Fixture f;
    auto a = detail("/A", "");
    a.attributes = {attribute("size", "float", "1"), attribute("color", "color3f", "red"), attribute("x", "int", "0")};
    auto b = detail("/B", "");
    b.attributes = {attribute("size", "float", "2"), attribute("color", "token", "blue")};
    f.add(a);
    f.add(b);
    const auto common = commonSelectedAttributes(f.view(), "/A", {"/A", "/B"});
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(common[0].value, "1");
    // An empty selection list falls back to the primary path alone, so all three attributes of /A
    // are returned.
    EXPECT_EQ(commonSelectedAttributes(f.view(), "/A", {}).size(), 3u);
    EXPECT_TRUE(commonSelectedAttributes(f.view(), "/missing", {"/gone"}).empty());
}

TEST(StorePreview, OnlyCatalogueURIsOfMeshAssets) {
    TextMap<StoreCatalogItem> store;
    StoreCatalogItem chair;
    chair.uri = "tovel-store://chair";
    store[chair.uri] = chair;
    // The first property holds an address that is not in the catalogue, so a preview is found only
    // if the search goes on to the second one.
    const auto mesh = [](const std::string& type, const std::string& value) {
        return component(type, {property("asset", "asset", "tovel-store://unknown"), property("source", "asset", value)});
    };
    // The preview is tied to the entity path where there is one, and to the prim's own path
    // otherwise, as the next check shows.
    EXPECT_EQ(storePreview(detail("/P", "/e/P", {mesh("MeshAsset", "tovel-store://chair")}), store)->primPath, "/e/P");
    EXPECT_EQ(storePreview(detail("/P", "", {mesh("MeshAsset", "tovel-store://chair")}), store)->primPath, "/P");
    // The address is in the catalogue, but the component type is not one that gets a preview; the
    // check after it has the right type and an unknown address.
    EXPECT_FALSE(storePreview(detail("/P", "", {mesh("Material", "tovel-store://chair")}), store));
    EXPECT_FALSE(storePreview(detail("/P", "", {mesh("MeshAsset", "tovel-store://other")}), store));
}

}  // namespace
}  // namespace tovel::editor
