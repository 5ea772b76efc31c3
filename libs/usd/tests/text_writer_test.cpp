// Values the text format makes awkward — quotes, escapes, '@' in asset
// paths, special floats, empty arrays, nested dictionaries, every list edit —
// written by our writer read back as the same data.

#include "libs/usd/sdf/text_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "libs/usd/gf/half.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/tf/unicode.hpp"

namespace tovel::usd {
namespace {

// Layers are put together as SdfLayerData, turned into text by SdfWriteTextLayer, read back by
// SdfReadTextLayer, and the dumps of the two are compared. Most tests start from layer_with_prim,
// hang specs on its prim with add_attribute or direct Set calls, and end in expect_round_trip.
// Others go through SdfLayer to cover import, export and saving. The refusal tests check the
// opposite path: the writer throws std::runtime_error, a layer turns that into a false return with
// GetLastError, and nothing reaches the sink or the disk.
const SdfPath kPrim("/A");

// Specs and child name lists are separate entries, so the prim is both created as a spec and named
// in the root's PrimChildren. A test that adds more root prims has to set that list again with "A"
// in it.
SdfLayerData layer_with_prim() {
    SdfLayerData data;
    data.CreateSpec(SdfPath::AbsoluteRootPath(), SdfSpecType::PseudoRoot);
    data.Set(SdfPath::AbsoluteRootPath(), SdfChildrenKeys().PrimChildren, TfTokenVector{TfToken("A")});
    data.CreateSpec(kPrim, SdfSpecType::Prim);
    data.Set(kPrim, SdfFieldKeys().Specifier, SdfSpecifier::Def);
    return data;
}

// Appends to the prim's property list by reading it, adding the name and setting it back; the
// first call on a layer relies on GetAs giving an empty list. Nothing checks for a repeated name,
// so names must be unique within a layer. `field` is where the value goes: Default for a single
// value, TimeSamples for a map.
void add_attribute(SdfLayerData& data, const std::string& name, const TfToken& field, const VtValue& value,
                   const SdfValueTypeName& type) {
    SdfPath path = kPrim.AppendProperty(TfToken(name));
    data.CreateSpec(path, SdfSpecType::Attribute);
    auto names = data.GetAs<TfTokenVector>(kPrim, SdfChildrenKeys().PropertyChildren);
    names.emplace_back(name);
    data.Set(kPrim, SdfChildrenKeys().PropertyChildren, names);
    data.Set(path, SdfFieldKeys().TypeName, type.GetAsToken());
    data.Set(path, field, value);
}

// Writes `data`, reads the text back and expects the same layer.
void expect_round_trip(const SdfLayerData& data) {
    std::string text = SdfWriteTextLayer(data);
    SdfLayerData reread;
    // Text the reader rejects is reported together with the parser's message, and the comparison
    // is skipped because `reread` may be half filled.
    try {
        SdfReadTextLayer(text, "written.usda", reread);
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what() << "\n" << text;
        return;
    }
    // The cases include NaN, which == on doubles does not find equal to itself, so the comparison
    // goes through dumps of the layers.
    auto before = test::dump_layer(data), after = test::dump_layer(reread);
    EXPECT_TRUE(before == after) << test::dump_difference(before, after) << "\n" << text;
}

// All cases share one layer, as attributes a0, a1 and so on, beside a nested dictionary and a time
// sample map, and make a single round trip. A value that changes shows up in the dump difference
// under its attribute's name.
TEST(SdfTextWriter, AwkwardValuesReadBackEqual) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bytes 1 to 255 in order, then a NUL and "end", 259 bytes in all. The NUL is added by count
    // because a literal would stop at it, and the tail after it would be lost by code that treats
    // the text as a C string. The counter is an int since an 8-bit one could not reach 256.
    const std::string every_byte = [] {
        std::string s;
        for (int c = 1; c < 256; ++c) s += char(c);
        return s + std::string(1, '\0') + "end";
    }();
    // Ends up three dictionaries deep, at nested, deeper, leaf, so quoting and NaN are also tried
    // below the top level of the dictionary.
    VtDictionary inner{{"leaf", VtValue(VtArray<std::string>{"a\"b", "c\\d"})}, {"nan", VtValue(nan)}};
    VtDictionary dict{{"plain", VtValue(std::string("x"))},
                      {"key with \"quotes\" and spaces", VtValue(1)},
                      {"nested", VtValue(VtDictionary{{"deeper", VtValue(inner)}})},
                      {"token", VtValue(TfToken("t"))},
                      {"asset", VtValue(SdfAssetPath("a@b.png"))},
                      {"empty", VtValue(VtArray<double>())},
                      {"big", VtValue(std::int64_t(std::numeric_limits<std::int64_t>::min()))}};
    // `value` must hold the C++ type that belongs to the name in `type`, such as GfHalf for "half"
    // or unsigned char for "uchar".
    struct Case {
        const char* type;
        VtValue value;
    };
    // The numbers sit at the edges of their types: 5e-324 and 1e-45f are the smallest positive
    // double and float, 65504 the largest half. 1.0 / 3.0 survives only with enough digits, as six
    // would give 0.333333, another double. The int64 minimum has a magnitude one above the int64
    // maximum, so it cannot be read as a positive number and then negated. "a@@@b@@@c.png" holds
    // the closing mark of the long asset form inside the path.
    const Case cases[] = {
        {"string", VtValue(std::string("quote \" backslash \\ newline \n tab \t cr \r é ☃ 'single' \"\"\"triple\"\"\""))},
        {"string", VtValue(every_byte)},
        {"string", VtValue(std::string())},
        {"token", VtValue(TfToken("with \"quote\" and \\"))},
        {"asset", VtValue(SdfAssetPath("plain/path with spaces.png"))},
        {"asset", VtValue(SdfAssetPath("a@b.png"))},
        {"asset", VtValue(SdfAssetPath("a@@@b@@@c.png"))},
        {"asset", VtValue(SdfAssetPath("@lead.png"))},
        {"asset", VtValue(SdfAssetPath("back\\slash.png"))},
        {"asset", VtValue(SdfAssetPath(""))},
        {"double", VtValue(inf)},
        {"double", VtValue(-inf)},
        {"double", VtValue(nan)},
        {"double", VtValue(-0.0)},
        {"double", VtValue(0.1)},
        {"double", VtValue(5e-324)},
        {"double", VtValue(std::numeric_limits<double>::max())},
        {"double", VtValue(1.0 / 3.0)},
        {"float", VtValue(0.1f)},
        {"float", VtValue(-0.0f)},
        {"float", VtValue(1e-45f)},
        {"float", VtValue(std::numeric_limits<float>::max())},
        {"float", VtValue(-std::numeric_limits<float>::infinity())},
        {"half", VtValue(GfHalf(0.1f))},
        {"half", VtValue(GfHalf(65504.0f))},
        {"half", VtValue(GfHalf(-0.0f))},
        {"int64", VtValue(std::numeric_limits<std::int64_t>::min())},
        {"uint64", VtValue(std::numeric_limits<std::uint64_t>::max())},
        {"int", VtValue(std::numeric_limits<int>::min())},
        {"uchar", VtValue((unsigned char)255)},
        {"timecode", VtValue(SdfTimeCode(-0.5))},
        {"double[]", VtValue(VtArray<double>())},
        {"string[]", VtValue(VtArray<std::string>())},
        {"string[]", VtValue(VtArray<std::string>{"", "a,b", "]", "\n"})},
        {"token[]", VtValue(VtArray<TfToken>{TfToken("a b"), TfToken("\"")})},
        {"asset[]", VtValue(VtArray<SdfAssetPath>{SdfAssetPath("x@y"), SdfAssetPath("")})},
        {"float3[]", VtValue(VtArray<GfVec3f>{GfVec3f(nan, -0.0f, 1e-45f)})},
        {"matrix4d", VtValue(GfMatrix4d(-0.0))},
    };
    SdfLayerData data = layer_with_prim();
    int i = 0;
    for (const auto& c : cases) {
        SdfValueTypeName type = SdfValueTypeName::Find(c.type);
        // An unknown type name ends the test here, with the name shown, before an attribute is
        // made with it.
        ASSERT_TRUE(type) << c.type;
        // The running index gives each attribute its own name, which add_attribute needs.
        add_attribute(data, "a" + std::to_string(i++), SdfFieldKeys().Default, c.value, type);
    }
    data.Set(kPrim, SdfFieldKeys().CustomData, dict);
    // A blocked sample and an empty array both carry no elements but must stay distinct after
    // reading. The times cover a negative fraction, zero and a number far too large for any
    // integer type.
    SdfTimeSampleMap samples{{-1.5, VtValue(VtArray<double>{1, 2})}, {0, VtValue(SdfValueBlock())}, {1e300, VtValue(VtArray<double>())}};
    add_attribute(data, "sampled", SdfFieldKeys().TimeSamples, samples, SdfValueTypeName::Find("double[]"));
    expect_round_trip(data);
}

// Bytes that are not valid UTF-8 are escaped so the file is valid UTF-8 for
// any reader; a valid multi-byte character stays as it stands.
TEST(SdfTextWriter, BytesThatAreNotUtf8AreEscapedAndReadBack) {
    // The 0x80 is a continuation byte with no lead, 0xff occurs nowhere in UTF-8, and 0xe2 0x82
    // are the first two of the three bytes of €.
    const std::string bytes = std::string("a\x80") + "\xff" + "\xc3\xa9" + "\xe2\x82" + "z";  // é, then a cut €
    SdfLayerData data = layer_with_prim();
    add_attribute(data, "s", SdfFieldKeys().Default, VtValue(bytes), SdfValueTypeName::Find("string"));
    data.Set(kPrim, SdfFieldKeys().Documentation, VtValue(bytes));
    std::string text = SdfWriteTextLayer(data);
    // Each of the four stray bytes is spelled as a backslash, x and two hex digits, while the two
    // bytes of é stand unescaped between them.
    EXPECT_NE(text.find("\"a\\x80\\xff\xc3\xa9\\xe2\\x82z\""), std::string::npos) << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code_point = 0;
        // Plain char may be signed, in which case bytes from 0x80 up are negative and would pass
        // as ASCII without the cast.
        if (static_cast<unsigned char>(text[i]) < 0x80) continue;
        std::size_t length = TfUtf8Decode(text, i, code_point);
        // This has to stop the test: with a length of 0, the step below would wrap to one byte
        // back and the loop would visit the same byte for good. For é the length is 2, so the step
        // adds 1 and the loop's own increment lands just past it.
        ASSERT_GT(length, 0u) << "byte " << i << " of the text is not valid UTF-8";
        i += length - 1;
    }
    expect_round_trip(data);
    // A second read compares the string itself, byte for byte, apart from the dumps.
    SdfLayerData reread;
    SdfReadTextLayer(text, "written.usda", reread);
    EXPECT_EQ(reread.GetAs<std::string>(kPrim.AppendProperty(TfToken("s")), SdfFieldKeys().Default), bytes);
}

// Builds prims /P0 to /P5, one per kind of list edit, and gives each the same items in every
// composition field, plus a relationship and an attribute connection. The kind is the one thing
// that differs between them.
TEST(SdfTextWriter, EveryListEditReadsBackEqual) {
    SdfReference reference;
    reference.assetPath = "ref@odd.usda";
    reference.primPath = SdfPath("/Target");
    // -0.0 compares equal to 0, while the scale of 2 keeps the layer offset as a whole from being
    // the identity.
    reference.layerOffset.offset = -0.0;
    reference.layerOffset.scale = 2;
    reference.customData = {{"k", VtValue(std::string("v"))}};
    // With no asset path, the reference points at a prim in its own layer, so its text has a prim
    // path alone.
    SdfReference internal;
    internal.primPath = SdfPath("/Internal");
    SdfPayload payload;
    payload.assetPath = "p.usda";
    payload.layerOffset.offset = 3;
    SdfPathVector paths{SdfPath("/X"), SdfPath("/Y.attr")};

    // One spec per kind of edit, each field edited that way.
    const std::vector<SdfListOpType> kinds = {SdfListOpType::Explicit, SdfListOpType::Prepended, SdfListOpType::Appended,
                                              SdfListOpType::Deleted, SdfListOpType::Added, SdfListOpType::Ordered};
    SdfLayerData data = layer_with_prim();
    TfTokenVector children;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        SdfPath prim("/P" + std::to_string(k));
        children.push_back(prim.GetNameToken());
        data.CreateSpec(prim, SdfSpecType::Prim);
        data.Set(prim, SdfFieldKeys().Specifier, SdfSpecifier::Over);
        // `op` comes in by value as an empty list op of the field's own type, so one lambda serves
        // references, payloads, paths, tokens and strings.
        auto set = [&](const TfToken& field, auto op, auto items) {
            op.SetItems(kinds[k], items);
            data.Set(prim, field, op);
        };
        set(SdfFieldKeys().References, SdfReferenceListOp(), std::vector<SdfReference>{reference, internal});
        set(SdfFieldKeys().Payload, SdfPayloadListOp(), std::vector<SdfPayload>{payload});
        set(SdfFieldKeys().InheritPaths, SdfPathListOp(), SdfPathVector{SdfPath("/Class")});
        set(SdfFieldKeys().Specializes, SdfPathListOp(), SdfPathVector{SdfPath("/Base")});
        set(SdfFieldKeys().ApiSchemas, SdfTokenListOp(), TfTokenVector{TfToken("A"), TfToken("B:c")});
        set(SdfFieldKeys().VariantSetNames, SdfStringListOp(), std::vector<std::string>{"look", "lod"});
        // The relationship's targets and the attribute's connections get the same list op, which
        // names both a prim and a property. The specs are made by hand because add_attribute works
        // on kPrim alone.
        SdfPath rel = prim.AppendProperty(TfToken("rel"));
        data.CreateSpec(rel, SdfSpecType::Relationship);
        SdfPath attr = prim.AppendProperty(TfToken("attr"));
        data.CreateSpec(attr, SdfSpecType::Attribute);
        data.Set(attr, SdfFieldKeys().TypeName, TfToken("float"));
        data.Set(prim, SdfChildrenKeys().PropertyChildren, TfTokenVector{TfToken("rel"), TfToken("attr")});
        SdfPathListOp targets;
        targets.SetItems(kinds[k], paths);
        data.Set(rel, SdfFieldKeys().TargetPaths, targets);
        data.Set(attr, SdfFieldKeys().ConnectionPaths, targets);
    }
    // Explicitly empty lists stay explicit.
    data.Set(kPrim, SdfFieldKeys().References, SdfReferenceListOp::CreateExplicit());
    // An explicit empty list says there are no items at all, which is different from the field
    // being absent.
    data.Set(kPrim, SdfFieldKeys().InheritPaths, SdfPathListOp::CreateExplicit());
    // The Set below replaces the list from layer_with_prim, so "A" is put back in front of P0 to
    // P5.
    children.insert(children.begin(), TfToken("A"));
    data.Set(SdfPath::AbsoluteRootPath(), SdfChildrenKeys().PrimChildren, children);
    // The second pair has an empty target, which has to be told apart from a pair that moves a
    // prim.
    data.Set(SdfPath::AbsoluteRootPath(), SdfFieldKeys().LayerRelocates,
             SdfRelocates{{SdfPath("/A/B"), SdfPath("/A/C")}, {SdfPath("/A/D"), SdfPath()}});
    // Relocates on a prim live in a field of their own, separate from the layer's.
    data.Set(kPrim, SdfFieldKeys().Relocates, SdfRelocates{{SdfPath("/A/X"), SdfPath("/A/Y")}});
    expect_round_trip(data);
}

// Starts from text, so the data makes the trip text, data, text, data, and the last two data forms
// are compared.
TEST(SdfTextWriter, VariantSetsReadBackEqual) {
    // The set "lod" with a variant "high" occurs twice, on /A itself and on Inner inside look=red,
    // and the two must stay apart. Set and variant names include ones that are not identifiers,
    // such as "odd set" and "_1-2|x", and "odd set" is selected without being declared.
    const char* text = R"(#usda 1.0
def "A" (
    variants = {
        string "odd set" = "x y"
        string look = "red"
    }
    prepend variantSets = ["look", "lod"]
)
{
    variantSet "look" = {
        "red" (
            doc = "r"
        ) {
            float size = 1
            def "Inner" {
                variantSet "lod" = {
                    "high" { rel r = </A/Inner> }
                    "low" { }
                }
            }
        }
        "blue" { }
        "_1-2|x" { }
    }
    variantSet "lod" = {
        "high" { }
    }
}
)";
    SdfLayerData data;
    SdfReadTextLayer(text, "variants.usda", data);
    // Checks the first read by itself: a spec the reader dropped would be absent on both sides of
    // the round trip and go unnoticed there.
    EXPECT_TRUE(data.HasSpec(SdfPath("/A{look=red}Inner{lod=high}.r")));
    expect_round_trip(data);
}

// Whatever nesting a layer holds — from a crate file or from authoring — its
// text reads back: prims and variants as deep as paths go, each level also
// holding a variant set with a prim inside and a property.
TEST(SdfTextWriter, DeepNestingReadsBackEqual) {
    for (std::size_t depth : {300u, 2000u}) {
        SCOPED_TRACE(depth);
        SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("deep.usda");
        SdfPath path = SdfPath::AbsoluteRootPath();
        // Each pass goes one level deeper, /P, /P/P and so on, and `path` is left at the deepest
        // prim for the check at the end.
        for (std::size_t i = 0; i < depth; ++i) {
            path = path.AppendChild(TfToken("P"));
            ASSERT_TRUE(SdfCreatePrimInLayer(layer, path)) << i;
            if (i % 100 == 0) {
                // At depth 300 this runs for i = 0, 100 and 200; the first makes the prim
                // /P{v=x}In.
                ASSERT_TRUE(SdfCreatePrimInLayer(layer, path.AppendVariantSelection("v", "x").AppendChild(TfToken("In"))));
            }
        }
        std::string text;
        ASSERT_TRUE(layer->ExportToString(&text));
        SdfLayerRefPtr reread = SdfLayer::CreateAnonymous("reread.usda");
        ASSERT_TRUE(reread->ImportFromString(text)) << reread->GetLastError();
        EXPECT_TRUE(test::dump_layer(layer->GetData()) == test::dump_layer(reread->GetData()));
        EXPECT_TRUE(reread->GetData().HasSpec(path));
    }
}

}  // namespace
}  // namespace tovel::usd

namespace tovel::usd {
namespace {

// Text has no spelling for these: the closing "@@@" would take a trailing
// '@' or read a trailing backslash as an escape, and no form holds a line
// break. Writing them must fail rather than produce a file that never reads.
TEST(SdfTextWriter, AssetPathsTextCannotHoldAreRefused) {
    const char* unwritable[] = {"a@", "@", "a@@", "x@\\", "line\nbreak.png"};
    for (const char* asset : unwritable) {
        SCOPED_TRACE(asset);
        // Each place stores the path somewhere else the writer has to spell an asset, which gives
        // 5 paths times 6 places, 30 layers. std::function lets the different lambdas share one
        // array; they hold `asset` by reference and are used within its loop pass.
        struct Place {
            const char* what;
            std::function<void(SdfLayerData&)> put;
        };
        const Place places[] = {
            {"attribute", [&](SdfLayerData& d) {
                 add_attribute(d, "a", SdfFieldKeys().Default, VtValue(SdfAssetPath(asset)), SdfValueTypeName::Find("asset"));
             }},
            {"array in time samples", [&](SdfLayerData& d) {
                 add_attribute(d, "a", SdfFieldKeys().TimeSamples,
                               VtValue(SdfTimeSampleMap{{1, VtValue(VtArray<SdfAssetPath>{SdfAssetPath(asset)})}}),
                               SdfValueTypeName::Find("asset[]"));
             }},
            {"dictionary", [&](SdfLayerData& d) {
                 d.Set(kPrim, SdfFieldKeys().CustomData,
                       VtDictionary{{"d", VtValue(VtDictionary{{"x", VtValue(SdfAssetPath(asset))}})}});
             }},
            {"reference", [&](SdfLayerData& d) {
                 SdfReference r;
                 r.assetPath = asset;
                 d.Set(kPrim, SdfFieldKeys().References, SdfReferenceListOp::Create({r}));
             }},
            {"payload", [&](SdfLayerData& d) {
                 SdfPayload p;
                 p.assetPath = asset;
                 d.Set(kPrim, SdfFieldKeys().Payload, SdfPayloadListOp::CreateExplicit({p}));
             }},
            {"sublayer", [&](SdfLayerData& d) {
                 // Sublayers are plain strings, not SdfAssetPath values, so a check tied to that
                 // value type would miss them.
                 d.Set(SdfPath::AbsoluteRootPath(), SdfFieldKeys().SubLayers, SdfStringVector{asset});
             }},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(place.what);
            // A new layer each time means the refusal can come from this one place alone.
            SdfLayerData data = layer_with_prim();
            place.put(data);
            // Caught by hand so that the message can be checked and, if nothing is thrown, the
            // text that came out is shown.
            try {
                std::string text = SdfWriteTextLayer(data);
                ADD_FAILURE() << "written:\n" << text;
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("cannot be written as text"), std::string::npos) << e.what();
            }
        }
    }
    // Through a layer: the export fails with the reason and writes no file.
    test::TempDir dir;
    std::string path = dir.write("a.usda", "#usda 1.0\ndef \"A\" { asset a = @x@ }\n");
    auto layer = SdfLayer::FindOrOpen(path);
    ASSERT_TRUE(layer) << SdfLayer::OpenError();
    // The file on disk starts with a path that can be written, so the layer opens normally and
    // this edit alone makes the save fail.
    layer->SetField(SdfPath("/A.a"), SdfFieldKeys().Default, VtValue(SdfAssetPath("x@")));
    EXPECT_FALSE(layer->Save());
    EXPECT_NE(layer->GetLastError().find("cannot be written as text"), std::string::npos) << layer->GetLastError();
    // The edit did not reach the file, so the layer must still count as changed.
    EXPECT_TRUE(layer->IsDirty());
    std::string text;
    EXPECT_FALSE(layer->ExportToString(&text));
    EXPECT_NE(layer->GetLastError().find("cannot be written as text"), std::string::npos);
    EXPECT_FALSE(layer->Export(dir.file("b.usda")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.usda")));
}

// A large layer's text reaches the sink in bounded pieces that make up
// exactly the text the string form gives; a layer the text cannot hold
// reaches the sink not at all, and its export leaves no file behind.
TEST(SdfTextWriter, StreamsTheSameTextInBoundedPieces) {
    SdfLayerData data;
    data.CreateSpec(SdfPath::AbsoluteRootPath(), SdfSpecType::PseudoRoot);
    TfTokenVector names;
    // The documentation strings alone come to 3000 * 40 = 120,000 bytes, more than the 81,920
    // allowed for a piece below, so the text cannot arrive whole. The names are gathered first and
    // set once after the loop.
    for (int i = 0; i < 3000; ++i) {
        names.emplace_back("P" + std::to_string(i));
        SdfPath prim = SdfPath::AbsoluteRootPath().AppendChild(names.back());
        data.CreateSpec(prim, SdfSpecType::Prim);
        data.Set(prim, SdfFieldKeys().Specifier, SdfSpecifier::Def);
        data.Set(prim, SdfFieldKeys().Documentation, VtValue(std::string(40, 'x')));
    }
    data.Set(SdfPath::AbsoluteRootPath(), SdfChildrenKeys().PrimChildren, names);
    const std::string whole = SdfWriteTextLayer(data);
    std::string joined;
    std::size_t pieces = 0, largest = 0;
    // The view is copied during the call, so nothing here depends on it after the sink returns.
    SdfWriteTextLayer(data, [&](std::string_view piece) {
        joined += piece;
        ++pieces;
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(joined, whole);
    EXPECT_GT(pieces, 2u);
    EXPECT_LT(largest, 80u * 1024) << "a piece holds more than a few prims past the bound";

    SdfLayerData bad = layer_with_prim();
    add_attribute(bad, "a", SdfFieldKeys().Default, VtValue(SdfAssetPath("line\nbreak")),
                  SdfValueTypeName::Find("asset"));
    bool reached = false;
    // The sink just raises a flag, so even an opening piece sent before the error would be
    // noticed.
    EXPECT_THROW(SdfWriteTextLayer(bad, [&](std::string_view) { reached = true; }), std::runtime_error);
    EXPECT_FALSE(reached);
    test::TempDir dir;
    auto layer = SdfLayer::CreateAnonymous("bad.usda");
    layer->SetData(bad);
    EXPECT_FALSE(layer->Export(dir.file("bad.usda")));
    EXPECT_NE(layer->GetLastError().find("bad.usda"), std::string::npos) << layer->GetLastError();
    // Looks at the whole directory, so a temporary file left beside the target would fail this as
    // well.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a refused export left a file";
}

}  // namespace
}  // namespace tovel::usd
