// tovel_usd_flatten <root> <out.usda>: opens the stage of <root> with every
// payload loaded, flattens it and writes the result as one text layer, the
// same work as `usdcat --flatten <root> -o <out.usda>`, so the two can be
// timed on the same files.
//
// Success prints nothing and exits 0; a failure prints one JSON line
// {"error":"..."} and exits 1.

#include <cstdio>
#include <string>
#include <string_view>

#include "libs/base/json_escape.hpp"
#include "libs/base/project_server_flush.hpp"
#include "libs/usd/usd/stage.hpp"

namespace {

int fail(std::string_view message) {
    std::printf("{\"error\":\"%s\"}\n", tovel::json_escape(message).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tovel::usd;
    if (argc != 3) return fail("usage: tovel_usd_flatten <root> <out.usda>");
    // A project server editing the scene writes the edits it acknowledged
    // first (TOVEL_AUTH_TOKEN is its bearer token when it needs one).
    if (const std::string unflushed = tovel::flush_before_reading(argv[1]); !unflushed.empty()) return fail(unflushed);
    UsdStageRefPtr stage = UsdStage::Open(argv[1], UsdStage::LoadAll);
    if (!stage) return fail(UsdStage::GetOpenError().empty() ? std::string("cannot open ") + argv[1] : UsdStage::GetOpenError());
    // The export flattens a prim at a time into the file.
    if (!stage->Export(argv[2]))
        return fail(std::string("cannot write the flattening of ") + argv[1] + ": " + UsdStage::GetExportError());
    return 0;
}
