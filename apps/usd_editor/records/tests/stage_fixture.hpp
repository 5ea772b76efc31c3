/*
 * Holds the JSON text of one bare stage, with no revision envelope around it, for the record and
 * reply decoder tests. Some tests decode it as it stands, others first put it inside an envelope.
 * They look up prims, components and assets by position, so the order of the lists matters as much
 * as the values. As an inline constant, the text is one object shared by the sources that include
 * this header.
 */
#pragma once

// A small stage report with every kind of record, as the inspector prints it.

#include <string>

namespace tovel::editor::testing {

// The asset id 9007199254740993 is 2^53 + 1, which a double cannot hold, and the cube's entityId
// is the largest unsigned 64-bit number. Optional members occur both ways: /World omits defined,
// and speed has a min but no max.
inline const std::string kStageReport = R"({
  "sceneUri": "Scenes/Main.usda",
  "layers": [{"identifier": "root.usda", "name": "root", "path": "/p/root.usda", "depth": 0, "root": true,
              "muted": false, "writable": true}],
  "rootPrims": [
    {"path": "/World", "name": "World", "typeName": "Xform", "parent": "/", "active": true, "badges": [],
     "instanceable": false, "children": [
       {"path": "/World/Cube", "name": "Cube", "typeName": "Cube", "parent": "/World", "active": true,
        "defined": true, "badges": ["entity"], "children": []},
       {"path": "/World/TovelAssets", "name": "TovelAssets", "typeName": "Scope", "parent": "/World",
        "active": true, "badges": [], "children": []}]},
    {"path": "/_TovelAssets", "name": "_TovelAssets", "typeName": "Scope", "parent": "/", "active": true,
     "badges": [], "children": []}],
  "prims": [
    {"path": "/World", "name": "World", "typeName": "Xform", "parent": "/", "active": true, "badges": [],
     "entityPath": "/World", "entityId": 1, "components": [], "attributes": []},
    {"path": "/World/Cube", "name": "Cube", "typeName": "Cube", "parent": "/World", "active": true,
     "defined": true, "badges": ["entity"], "entityPath": "/World/Cube", "entityId": 18446744073709551615,
     "components": [{"type": "Mover", "enabled": true, "properties": [
        {"name": "speed", "kind": "float", "value": "2", "min": 0, "options": [{"value": "a", "label": "A"}]}]}],
     "attributes": [{"name": "size", "type": "double", "value": "2"}]}],
  "catalog": [{"type": "Mover", "label": "Mover", "enabled": true, "properties": []}],
  "assets": [{"id": 9007199254740993, "path": "Materials/Red.usda", "name": "Red", "kind": "Material",
              "source": "Materials/Red.usda", "baseColor": [1, 0, 0, 1], "boundsCenter": [0, 0, 0],
              "boundsDimensions": [1, 1, 1], "materialSlots": [{"name": "body", "material": "Red"}],
              "surfaceMode": "opaque"}],
  "storeCatalog": [{"uri": "tovel-store://chair", "name": "Chair", "kind": "Mesh", "description": "A chair",
                    "price": 5}],
  "cartItems": [{"uri": "tovel-store://chair", "name": "Chair", "kind": "Mesh", "price": 5, "usages": []}]
})";

}  // namespace tovel::editor::testing
