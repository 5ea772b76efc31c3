// The .usda text reader; a layer it accepts is written back as text, which
// must not fail on anything the reader let in.

#include "libs/usd/fuzz/usd_corpus_seeds.hpp"
#include "libs/usd/sdf/file_format.hpp"
#include "libs/usd/sdf/text_reader.hpp"

namespace tovel {

fuzz::Seeds fuzz::seeds() {
    Seeds out = usd::fuzz::corpus_seeds({".usda"}, 16 * 1024);
    out.push_back(bytes_of(R"(#usda 1.0
(
    defaultPrim = "World"
    upAxis = "Y"
)

def Xform "World" (
    kind = "component"
)
{
    double3 xformOp:translate = (1, 2, 3)
    uniform token[] xformOpOrder = ["xformOp:translate"]

    def Cube "Box" (
        prepend references = @./box.usda@</Box>
    )
    {
        double size = 2
        float3[] extent = [(-1, -1, -1), (1, 1, 1)]
        color3f[] primvars:displayColor = [(0.8, 0.2, 0.1)]
        float radius.timeSamples = {
            0: 1,
            10: 2.5,
        }
        rel material:binding = </World/Looks/Red>
    }
}
)"));
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::accept_documented_errors([&] {
        tovel::usd::SdfLayerData layer;
        tovel::usd::SdfReadTextLayer(tovel::fuzz::text_of(data, size), "fuzz.usda", layer);
        (void)tovel::usd::SdfFileFormat::FindByExtension("usda")->WriteToString(layer);
    });
    return 0;
}
