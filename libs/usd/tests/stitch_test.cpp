// Stitching a strong layer into a weak one in place must leave the weak
// layer holding what a copy of the strong layer stitched with it holds:
// checked over random pairs of small layers that share names, so that specs,
// fields, lists, samples, variants and children meet in every combination.

#include "libs/usd/usdUtils/stitch.hpp"

#include "libs/usd/sdf/schema.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>
#include <string>

namespace tovel::usd {
namespace {

// Writes random layer text by recursion: layer() emits the layer's metadata and root prims, and
// prim() adds metadata, properties, child prims and sometimes a variant set. Names come from very
// small pools, so two layers made from different seeds often describe the same prims and
// properties, and that overlap is what a stitch has to merge. The helpers draw from one engine, so
// adding or moving a draw changes the layers that follow for a given seed.
class RandomLayerText {
public:
    explicit RandomLayerText(std::uint32_t seed) : random_(seed) {}

    std::string layer() {
        std::string out = "#usda 1.0\n(\n";
        // The name is drawn without regard to the prims made below, so the layer may name a
        // default prim it does not have.
        if (chance(3)) out += "    defaultPrim = \"" + name() + "\"\n";
        if (chance(3)) out += "    customLayerData = { int " + name() + " = " + number() + " }\n";
        if (chance(3)) {
            // The sublayers are only named. The text is imported into a layer and no stage is
            // opened, so the files need not exist. The first entry carries an offset and the
            // optional second one does not.
            out += "    subLayers = [@" + pick({"one.usda", "two.usda", "three.usda"}) + "@ (offset = " + number() +
                   ")";
            if (chance(2)) out += ", @" + pick({"two.usda", "four.usda"}) + "@";
            out += "]\n";
        }
        out += ")\n\n";
        // One to three roots. They share one list of taken names, which has to outlive the loop
        // for fresh() to tell them apart.
        const int roots = 1 + below(3);
        std::vector<std::string> taken;
        for (int i = 0; i < roots; ++i) out += prim(0, "", taken);
        return out;
    }

private:
    // True about once in one_in draws; chance(3) holds when the draw from 0, 1 and 2 is 0.
    bool chance(int one_in) { return below(one_in) == 0; }
    // Gives 0 to n - 1, so n must be at least 1. The remainder is used because the standard fixes
    // the numbers mt19937 yields but not how uniform_int_distribution turns them into a range.
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    // One digit from 1 to 9, used for values as well as for sample times and offsets.
    std::string number() { return std::to_string(below(9) + 1); }
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + below(static_cast<int>(options.size())));
    }
    // Four names are few enough for the strong and weak layers to meet often, and they also limit
    // how many siblings a prim can have.
    std::string name() { return pick({"A", "B", "C", "D"}); }

    // Returns the parenthesised block that follows a prim's name, or nothing at all if no line was
    // drawn. With variants set, it also declares the variant set named in variant_set_, which the
    // caller must have chosen already.
    std::string metadata(const std::string& indent, bool variants) {
        std::string out;
        const auto line = [&](const std::string& text) { out += indent + "    " + text + "\n"; };
        if (chance(3)) line(std::string(pick({"prepend", "append", "delete"})) + " references = </" + name() + ">");
        if (chance(3)) line(std::string(pick({"prepend", "append"})) + " apiSchemas = [\"" + pick({"X", "Y"}) + "\"]");
        // The suffix keeps the two targets different even when the same letter is drawn twice:
        // </A> and </A2>.
        if (chance(4)) line("references = [</" + name() + ">, </" + name() + "2>]");
        // The nested dictionary has the lower-case key d, which cannot clash with the upper-case
        // names drawn for the numbers. Two layers can thus meet at both levels of the dictionary.
        if (chance(3)) line("customData = { int " + name() + " = " + number() + " dictionary d = { int " + name() +
                            " = " + number() + " } }");
        if (chance(4)) line("kind = \"" + pick({"component", "group"}) + "\"");
        // The selection is drawn independently, so it may choose a set or a variant that the prim
        // does not have.
        if (chance(4)) line("variants = { string " + pick({"look", "size"}) + " = \"" + pick({"red", "blue"}) + "\" }");
        if (variants) line("prepend variantSets = \"" + std::string(variant_set_) + "\"");
        if (chance(5)) line("active = " + std::string(pick({"true", "false"})));
        return out.empty() ? "" : " (\n" + out + indent + ")";
    }

    std::string properties(const std::string& indent) {
        std::string out;
        const auto line = [&](const std::string& text) { out += indent + "    " + text + "\n"; };
        // Each kind of value under names of its own, each once a prim; a
        // sampled attribute may also have a default.
        std::vector<std::string> taken;
        // Returns true the first time a key is seen. The keys are not always plain property names:
        // "s" and "s.timeSamples" count separately, which allows an attribute both a default and
        // samples but neither of them twice.
        const auto once = [&](const std::string& property) {
            if (std::find(taken.begin(), taken.end(), property) != taken.end()) return false;
            taken.push_back(property);
            return true;
        };
        // Up to four draws. One that repeats a key adds no line, so a prim may end up with fewer
        // properties.
        const int count = below(5);
        for (int i = 0; i < count; ++i) {
            // Each name belongs to one kind of property: a, b, c, s and t are doubles, r and q
            // relationships, u and w uniform tokens. Two random layers therefore do not disagree
            // about the kind of a property. Reusing a name for another kind would bring refusals
            // into the random test.
            switch (below(6)) {
                case 0: if (const std::string a = pick({"a", "b", "c"}); once(a)) line("double " + a + " = " + number()); break;
                case 1:
                    if (const std::string s = pick({"s", "t"}); once(s + ".timeSamples")) {
                        // The first time is 1 to 9 and the second 10 to 12, as in { 4: 2, 11: 7 },
                        // so the two are always distinct and in ascending order.
                        line("double " + s + ".timeSamples = { " + number() + ": " + number() + ", " +
                             std::to_string(10 + below(3)) + ": " + number() + " }");
                    }
                    break;
                case 2: if (const std::string s = pick({"s", "t"}); once(s)) line("double " + s + " = " + number()); break;
                case 3: if (const std::string r = pick({"r", "q"}); once(r)) line("rel " + r + " = </" + name() + ">"); break;
                case 4:
                    // The key "r+" differs from the "r" used above, so one prim can hold both an
                    // explicit target for r and a prepended or appended one.
                    if (once("r+")) line(std::string(pick({"prepend", "append"})) + " rel r = </" + name() + ">");
                    break;
                default:
                    if (const std::string u = pick({"u", "w"}); once(u)) {
                        line("uniform token " + u + " = \"" + pick({"x", "y"}) + "\"");
                    }
            }
        }
        // The order may name properties the prim does not have, since it is drawn apart from them.
        if (chance(5)) line("reorder properties = [\"" + std::string(pick({"a", "s"})) + "\", \"b\"]");
        return out;
    }

    // A name none of `taken` (its siblings so far) has.
    std::string fresh(std::vector<std::string>& taken) {
        // Ends only while one of the four names is still free. Roots and children number at most
        // three and a variant holds one prim, so that is the case here. A fifth sibling would keep
        // this loop running forever.
        for (;;) {
            std::string candidate = name();
            if (std::find(taken.begin(), taken.end(), candidate) != taken.end()) continue;
            taken.push_back(candidate);
            return candidate;
        }
    }

    // Writes one prim and, through recursion, those beneath it. Children and variant sets appear
    // only below depth 2, which gives at most three levels and bounds the size of the text.
    std::string prim(int depth, const std::string& indent, std::vector<std::string>& siblings) {
        // "over" is listed twice so that it makes up half the draws.
        std::string specifier = pick({"def", "over", "over", "class"});
        // An over gets no type name, and the other specifiers go without one about half the time.
        std::string type = specifier == "over" || chance(2) ? "" : std::string(pick({"Xform ", "Scope "}));
        const bool variants = depth < 2 && chance(4);
        // Has to come before the call to metadata() below, which reads this member for its
        // variantSets line.
        if (variants) variant_set_ = pick({"look", "size"});
        std::string out = indent + specifier + " " + type + "\"" + fresh(siblings) + "\"" + metadata(indent, variants) + "\n" +
                          indent + "{\n";
        out += properties(indent);
        if (depth < 2) {
            const int children = below(4);
            // A list for this prim's children alone. Names must differ among siblings, but a child
            // may repeat the name of its parent or of a prim elsewhere.
            std::vector<std::string> taken;
            for (int i = 0; i < children; ++i) out += prim(depth + 1, indent + "    ", taken);
            if (chance(5)) out += indent + "    reorder nameChildren = [\"" + name() + "\", \"" + name() + "\"]\n";
        }
        if (variants) {
            out += indent + "    variantSet \"" + variant_set_ + "\" = {\n";
            for (const char* variant : {"red", "blue", "green"}) {
                // Keeps each variant about one time in three, so a set may hold all three, some,
                // or none.
                if (!chance(3)) continue;
                out += indent + "        \"" + variant + "\" {\n" + properties(indent + "        ");
                if (chance(2)) {
                    // A fresh list, because prims inside a variant have a namespace of their own
                    // and may share a name with the prim's ordinary children.
                    std::vector<std::string> taken;
                    // Passing depth 2 stops the recursion: this prim gets properties and metadata
                    // but no children and no variant set, so random variants do not nest.
                    out += prim(2, indent + "            ", taken);
                }
                out += indent + "        }\n";
            }
            out += indent + "    }\n";
        }
        out += indent + "}\n";
        return out;
    }

    std::mt19937 random_;
    std::string variant_set_ = "look";
};

// A layer read from `text`, or none when the text names a sibling twice
// (the generator does not avoid it; such pairs are passed over).
SdfLayerRefPtr read(const std::string& text) {
    // Each call makes a separate layer, even for the same text. The tests rely on this to alter
    // one reading of the weak layer while another stays as it was.
    SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("stitched.usda");
    return layer->ImportFromString(text) ? layer : SdfLayerRefPtr();
}

// Gives the result the in-place stitch is measured against, as text. The stitch writes into its
// first argument, so the strong layer is copied first and can be used again for the other mode.
std::string stitched_whole(const SdfLayerRefPtr& strong, const SdfLayerRefPtr& weak, UsdUtilsStitchTimeSamples mode) {
    const SdfLayerRefPtr copy = SdfLayer::CreateAnonymous("copy.usda");
    copy->TransferContent(strong);
    UsdUtilsStitchLayers(copy, weak, mode);
    return copy->ExportToString();
}

TEST(StitchIntoWeakLayer, LeavesWhatAStitchOfACopyOfTheStrongLayerHolds) {
    // Counts the comparisons made, up to two for each seed. The total expected at the end is 1500
    // seeds times two modes, or 3000, so an unread pair or a refusal fails the test instead of
    // quietly shrinking it.
    int compared = 0;
    int unread = 0;
    int refused = 0;
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        RandomLayerText strong_text(seed);
        // Another seed derived from the first, so that the two layers differ while one number
        // still identifies the pair: seed 1 goes with 7932.
        RandomLayerText weak_text(seed * 7919u + 13u);
        // The text is kept so that a mismatch can print both inputs, and so that the weak layer
        // can be read again for each mode.
        const std::string strong_usda = strong_text.layer();
        const std::string weak_usda = weak_text.layer();
        const SdfLayerRefPtr strong = read(strong_usda);
        const SdfLayerRefPtr weak = read(weak_usda);
        if (!strong || !weak) {
            ++unread;
            continue;
        }
        for (const UsdUtilsStitchTimeSamples mode :
             {UsdUtilsStitchTimeSamples::Combined, UsdUtilsStitchTimeSamples::AsComposed}) {
            // Computed from the untouched weak layer, while the stitch under test gets a separate
            // reading of the same text.
            const std::string expected = stitched_whole(strong, weak, mode);
            // The stitch writes into its target, so each mode needs a new one. Reusing the target
            // would let the first mode's result leak into the second.
            const SdfLayerRefPtr target = read(weak_usda);
            // Taken before the stitch to check afterwards that the strong layer was only read.
            const std::string strong_before = strong->ExportToString();
            if (!UsdUtilsStitchIntoWeakLayer(target, strong, mode)) {
                // Refused only where a spec differs in kind, and then untouched.
                EXPECT_EQ(target->ExportToString(), weak->ExportToString()) << "seed " << seed;
                ++refused;
                continue;
            }
            ++compared;
            // Stops at the first mismatch, since the message already carries both whole layers and
            // further seeds would bury it.
            ASSERT_EQ(target->ExportToString(), expected)
                << "seed " << seed << (mode == UsdUtilsStitchTimeSamples::AsComposed ? " as composed" : " combined")
                << "\n--- strong\n" << strong_usda << "\n--- weak\n" << weak_usda;
            EXPECT_EQ(strong->ExportToString(), strong_before) << "seed " << seed;
        }
    }
    // Most pairs read: the check is not passed over wholesale.
    EXPECT_EQ(compared, 3000) << unread << " pairs did not read, " << refused << " refused";
}

// Pairs the random layers never make: connections, a layer's root order,
// dictionaries nested in the layer's data, property metadata, arcs beyond
// references, a new prim holding a variant set, variants nested in variants,
// and both layers sampling the same attribute at the same times.
TEST(StitchIntoWeakLayer, HandMadePairsMatchTheStitchOfACopy) {
    // Two complete layers and a label for messages. No expected result is stored, because it comes
    // from stitching a copy of the strong layer; a new pair needs just its two texts.
    struct Pair {
        const char* what;
        const char* strong;
        const char* weak;
    };
    // A pair must parse on both sides and must not give one path two kinds of spec, since the loop
    // below treats an unread layer or a refusal as a failure. Both modes run on each pair, which
    // matters most where samples or defaults meet: in "samples at the same times" both layers
    // sample a at time 1, with 10 in the strong layer and 1 in the weak.
    const Pair pairs[] = {
        {"connections",
         "#usda 1.0\nover \"P\" {\n    double a.connect = </P.c>\n    prepend double b.connect = </Q.x>\n}\n",
         "#usda 1.0\ndef \"P\" {\n    double a.connect = </P.b>\n    append double b.connect = </Q.y>\n    double c = 1\n}\n"},
        {"root order",
         "#usda 1.0\nreorder rootPrims = [\"C\", \"A\"]\ndef \"C\" {\n}\nover \"A\" {\n}\n",
         "#usda 1.0\nreorder rootPrims = [\"B\", \"A\"]\ndef \"A\" {\n}\ndef \"B\" {\n}\n"},
        {"root order only in weak", "#usda 1.0\ndef \"C\" {\n}\n",
         "#usda 1.0\nreorder rootPrims = [\"B\", \"A\"]\ndef \"A\" {\n}\ndef \"B\" {\n}\n"},
        {"nested layer data",
         "#usda 1.0\n(\n    customLayerData = { dictionary d = { int x = 1 dictionary e = { int y = 2 } } }\n)\n",
         "#usda 1.0\n(\n    customLayerData = { dictionary d = { int z = 3 dictionary e = { int w = 4 int y = 5 } } int k = 1 }\n)\n"},
        {"property metadata",
         "#usda 1.0\nover \"P\" {\n    double a (\n        customData = { int x = 1 }\n        doc = \"strong\"\n    )\n}\n",
         "#usda 1.0\ndef \"P\" {\n    double a = 2 (\n        customData = { int y = 2 }\n        interpolation = \"vertex\"\n    )\n}\n"},
        {"other arcs",
         "#usda 1.0\nover \"P\" (\n    prepend inherits = </C>\n    payload = @p.usda@\n    specializes = </S>\n) {\n}\n",
         "#usda 1.0\ndef \"P\" (\n    append inherits = </D>\n    prepend payload = @q.usda@\n) {\n}\n"},
        {"a new prim with a variant set under a weak one",
         "#usda 1.0\nover \"P\" {\n    def \"N\" (\n        prepend variantSets = \"look\"\n    ) {\n        variantSet \"look\" = {\n"
         "            \"red\" {\n                def \"M\" {\n                    double a = 1\n                }\n            }\n        }\n    }\n}\n",
         "#usda 1.0\ndef \"P\" {\n    def \"O\" {\n    }\n}\n"},
        {"a variant set new to the weak layer beside its own",
         "#usda 1.0\nover \"P\" (\n    prepend variantSets = \"size\"\n) {\n    variantSet \"size\" = {\n        \"big\" { }\n        \"small\" { }\n    }\n}\n",
         "#usda 1.0\ndef \"P\" (\n    prepend variantSets = \"look\"\n) {\n    variantSet \"look\" = {\n        \"red\" { }\n    }\n}\n"},
        {"variants nested in variants",
         "#usda 1.0\nover \"P\" {\n    variantSet \"look\" = {\n        \"red\" (\n            prepend variantSets = \"size\"\n        ) {\n"
         "            variantSet \"size\" = {\n                \"big\" { double a = 1 }\n            }\n        }\n    }\n}\n",
         "#usda 1.0\ndef \"P\" {\n    variantSet \"look\" = {\n        \"red\" {\n            variantSet \"size\" = {\n"
         "                \"small\" { double a = 2 }\n            }\n        }\n        \"blue\" { }\n    }\n}\n"},
        {"samples at the same times",
         "#usda 1.0\nover \"P\" {\n    double a.timeSamples = { 1: 10, 2: 20 }\n    double b = 3\n    double b.timeSamples = { 5: 1 }\n}\n",
         "#usda 1.0\ndef \"P\" {\n    double a.timeSamples = { 1: 1, 3: 3 }\n    double b.timeSamples = { 5: 2, 6: 6 }\n    double c = 1\n}\n"},
        {"a default over samples",
         "#usda 1.0\nover \"P\" {\n    double a = 4\n}\n",
         "#usda 1.0\ndef \"P\" {\n    double a = 1\n    double a.timeSamples = { 1: 1 }\n}\n"},
        {"order statements on both",
         "#usda 1.0\nover \"P\" {\n    reorder properties = [\"b\", \"a\"]\n    reorder nameChildren = [\"Y\", \"X\"]\n    double z = 1\n    def \"Z\" {\n    }\n}\n",
         "#usda 1.0\ndef \"P\" {\n    reorder nameChildren = [\"X\", \"Y\"]\n    double a = 1\n    double b = 2\n    def \"X\" {\n    }\n    def \"Y\" {\n    }\n}\n"},
        {"relationship targets composed",
         "#usda 1.0\nover \"P\" {\n    prepend rel r = [</A>, </B>]\n    delete rel q = </C>\n    rel n = </N>\n}\n",
         "#usda 1.0\ndef \"P\" {\n    append rel r = </C>\n    rel q = [</C>, </D>]\n}\n"},
    };
    for (const Pair& pair : pairs) {
        const SdfLayerRefPtr strong = read(pair.strong);
        const SdfLayerRefPtr weak = read(pair.weak);
        // Unlike the random test, which counts unread pairs and moves on, a pair written by hand
        // that does not parse is a mistake in the table.
        ASSERT_TRUE(strong && weak) << pair.what;
        for (const UsdUtilsStitchTimeSamples mode :
             {UsdUtilsStitchTimeSamples::Combined, UsdUtilsStitchTimeSamples::AsComposed}) {
            // The layer called weak stays as read and feeds the reference stitch, and only this
            // second reading is written to.
            const SdfLayerRefPtr target = read(pair.weak);
            ASSERT_TRUE(UsdUtilsStitchIntoWeakLayer(target, strong, mode)) << pair.what;
            EXPECT_EQ(target->ExportToString(), stitched_whole(strong, weak, mode))
                << pair.what << (mode == UsdUtilsStitchTimeSamples::AsComposed ? " as composed" : " combined");
        }
    }
}

// The same prim path held as an attribute in one layer and a relationship in
// the other cannot be written in place: nothing is.
TEST(StitchIntoWeakLayer, RefusesSpecsOfDifferentKindsWritingNothing) {
    // The relationship x clashes with the weak layer's attribute x, while a would fit without
    // trouble. A stitch that wrote what it could before noticing the clash would leave a behind,
    // and the text comparison would show it.
    const SdfLayerRefPtr strong = read("#usda 1.0\ndef \"P\" {\n    rel x = </Q>\n    double a = 2\n}\n");
    const SdfLayerRefPtr weak = read("#usda 1.0\ndef \"P\" {\n    double x = 1\n}\n");
    ASSERT_TRUE(strong && weak);
    // The text is saved first because the weak layer is itself the target here.
    const std::string before = weak->ExportToString();
    EXPECT_FALSE(UsdUtilsStitchIntoWeakLayer(weak, strong));
    EXPECT_EQ(weak->ExportToString(), before);
}

// A variant set's variants, and a prim's sets, stand in the order the weak
// layer wrote them, those only the strong layer holds after: both ways of
// stitching agree, and neither sorts them by name.
TEST(StitchIntoWeakLayer, VariantsKeepTheWeakLayersOrder) {
    // None of these names stand in alphabetical order: size comes before look, small before big
    // and red before blue. Sorting at any level would therefore change the result.
    const std::string weak_usda = R"(#usda 1.0
def "P" (
    prepend variantSets = ["size", "look"]
) {
    variantSet "size" = {
        "small" { }
        "big" { }
    }
    variantSet "look" = {
        "red" { }
        "blue" { }
    }
}
)";
    // The strong layer lists the new variant green before blue, which both layers have. Following
    // the strong layer's order, or putting its additions first, would give a different list from
    // the one expected below.
    const std::string strong_usda = R"(#usda 1.0
over "P" {
    variantSet "look" = {
        "green" { }
        "blue" { double b = 1 }
    }
}
)";
    const SdfLayerRefPtr strong = read(strong_usda);
    const SdfLayerRefPtr weak = read(weak_usda);
    ASSERT_TRUE(strong && weak);
    const SdfLayerRefPtr copy = SdfLayer::CreateAnonymous("copy.usda");
    copy->TransferContent(strong);
    // Has to run before the in-place stitch below, which changes weak. In the other order the copy
    // would be stitched with a layer that already holds the strong layer's variants.
    UsdUtilsStitchLayers(copy, weak);
    ASSERT_TRUE(UsdUtilsStitchIntoWeakLayer(weak, strong));
    // The same checks run on both results, so an order that both ways got wrong in the same manner
    // would still be caught.
    for (const SdfLayerRefPtr& layer : {copy, weak}) {
        const auto& children = SdfChildrenKeys();
        // The strong layer holds only look, yet size stays first, as the weak layer wrote it.
        EXPECT_EQ(layer->GetFieldAs<TfTokenVector>(SdfPath("/P"), children.VariantSetChildren),
                  (TfTokenVector{TfToken("size"), TfToken("look")}));
        // An empty selection, {look=}, addresses the variant set itself, which is where the list
        // of its variants is kept. The weak layer's red and blue come first, and green follows.
        EXPECT_EQ(layer->GetFieldAs<TfTokenVector>(SdfPath("/P{look=}"), children.VariantChildren),
                  (TfTokenVector{TfToken("red"), TfToken("blue"), TfToken("green")}));
        // The variant blue is in both layers, so its contents have to be merged: the attribute b
        // arrives from the strong layer inside it.
        EXPECT_TRUE(layer->HasSpec(SdfPath("/P{look=blue}.b")));
    }
    // Covers what the checks above do not name, by comparing the two results as whole texts.
    EXPECT_EQ(weak->ExportToString(), copy->ExportToString());
}

}  // namespace
}  // namespace tovel::usd
