// Cut and corrupted copies of every corpus crate file and package (and of a
// few text layers) either
// read or fail with std::runtime_error: never a crash, a sanitizer report or
// an unbounded allocation.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "libs/usd/ar/package.hpp"
#include "libs/usd/ar/resolver.hpp"
#include "libs/usd/sdf/file_format.hpp"
#include "libs/usd/tests/corpus.hpp"

namespace tovel::usd {
namespace {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the root layer and every layer member of a package, or a crate file.
void decode(const std::string& bytes, const std::string& extension) {
    auto shared = std::make_shared<const std::string>(bytes);
    SdfLayerData data;
    if (extension == ".usdz") {
        ArZipPackage package(shared, "package.usdz");
        for (const auto& member : package.GetFileNames()) {
            const SdfFileFormat* format = SdfFileFormat::FindByExtension(member);
            if (!format || format->IsPackage()) continue;
            SdfLayerData member_data;
            format->Read(package.Read(member), "package.usdz[" + member + "]", member_data);
        }
        SdfFileFormat::FindByExtension("usdz")->Read(shared, "package.usdz", data);
    } else {
        SdfFileFormat::FindByExtension("usd")->Read(shared, "layer" + extension, data);
    }
}

void check(const std::string& bytes, const std::string& extension, const std::string& what) {
    try {
        decode(bytes, extension);
    } catch (const std::runtime_error&) {
        // A clear error is the expected outcome for most damaged inputs.
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": unexpected exception " << e.what();
    }
}

// Every position for small files; for larger ones every position of the
// first and last `ends` bytes (headers, table of contents) and an even
// spread of about `spread` positions between, so the sanitized run stays
// bounded. Text gets a lighter sweep per file (there are many, and its
// reader has no offsets to trust).
std::set<std::size_t> positions(std::size_t size, bool text) {
    const std::size_t ends = text ? 16 : 512;
    const std::size_t spread = text ? 48 : 1500;
    std::set<std::size_t> out;
    if (size <= 2 * ends + spread) {
        for (std::size_t i = 0; i < size; ++i) out.insert(i);
        return out;
    }
    for (std::size_t i = 0; i < ends; ++i) {
        out.insert(i);
        out.insert(size - 1 - i);
    }
    std::size_t stride = size / spread + 1;
    for (std::size_t i = 0; i < size; i += stride) out.insert(i);
    return out;
}

class ReaderSweep : public ::testing::TestWithParam<std::string> {};

TEST_P(ReaderSweep, TruncatedAndFlippedCopiesFailCleanly) {
    TOVEL_REQUIRE_CORPUS();
    auto file = test::corpus_dir() / "cases" / GetParam();
    std::string valid = read_bytes(file);
    ASSERT_FALSE(valid.empty());
    std::string extension = file.extension().string();
    for (std::size_t at : positions(valid.size(), extension == ".usda")) {
        check(valid.substr(0, at), extension, "cut at " + std::to_string(at));
        for (int mask : {0x01, 0x80, 0xff}) {
            std::string flipped = valid;
            flipped[at] = char(flipped[at] ^ mask);
            check(flipped, extension, "byte " + std::to_string(at) + " xor " + std::to_string(mask));
        }
    }
}

// Counts, offsets and sizes overwritten with the values that break readers
// which trust them: zero, one, the edges of 16/32/64-bit ranges, the file's
// own size. Several at once, at random places, in a bounded deterministic run.
// Text holds no counts or offsets for a reader to trust: binary files only.
class BinaryReaderSweep : public ::testing::TestWithParam<std::string> {};

TEST_P(BinaryReaderSweep, OverwrittenCountsAndOffsetsFailCleanly) {
    TOVEL_REQUIRE_CORPUS();
    auto file = test::corpus_dir() / "cases" / GetParam();
    std::string valid = read_bytes(file);
    ASSERT_FALSE(valid.empty());
    std::string extension = file.extension().string();
    const std::uint64_t interesting[] = {0, 1, 2, 0x7f, 0xff, 0x7fff, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff,
                                         0x100000000ull, 0x7fffffffffffffffull, 0x8000000000000000ull,
                                         0xffffffffffffffffull, valid.size(), valid.size() - 1, valid.size() + 1};
    // The most negative 64-bit value at each aligned word: relative offsets
    // are signed, and negating this one is undefined.
    for (std::size_t at : positions(valid.size(), false)) {
        if (at % 8 || at + 8 > valid.size()) continue;
        std::string mutated = valid;
        std::uint64_t lowest = 0x8000000000000000ull;
        std::memcpy(mutated.data() + at, &lowest, 8);
        check(mutated, extension, "lowest at " + std::to_string(at));
    }
    std::mt19937 rng(std::uint32_t(valid.size()));
    for (int round = 0; round < test::fuzz_rounds(300); ++round) {
        std::string mutated = valid;
        int writes = 1 + int(rng() % 3);
        for (int w = 0; w < writes; ++w) {
            std::uint64_t value = interesting[rng() % std::size(interesting)];
            std::size_t width = std::size_t(1) << (rng() % 4);  // 1, 2, 4 or 8 bytes
            if (mutated.size() < width) continue;
            // Aligned writes hit the fields of the header and the tables.
            std::size_t at = (rng() % (mutated.size() - width + 1)) & ~(width - 1);
            std::memcpy(mutated.data() + at, &value, width);
        }
        check(mutated, extension, "round " + std::to_string(round));
    }
}

std::vector<std::string> binary_files() {
    std::vector<std::string> out;
    if (!std::filesystem::exists(test::corpus_dir() / "manifest.tsv")) return {"(corpus missing)"};
    for (const auto& path : test::corpus_files_with_extension({".usdc", ".usdz", ".usd"})) {
        std::string bytes = read_bytes(path);
        bool crate_or_package = bytes.rfind("PXR-USDC", 0) == 0 || path.extension() == ".usdz";
        if (crate_or_package) out.push_back(std::filesystem::relative(path, test::corpus_dir() / "cases").string());
    }
    return out;
}

std::vector<std::string> sweep_files() {
    std::vector<std::string> out = binary_files();
    if (!std::filesystem::exists(test::corpus_dir() / "manifest.tsv")) return out;
    // Text layers are untrusted too: every root text layer the manifest says opens.
    for (const auto& c : test::corpus_cases())
        if (c.opens && c.root().extension() == ".usda")
            out.push_back(std::filesystem::relative(c.root(), test::corpus_dir() / "cases").string());
    return out;
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReaderSweep, ::testing::ValuesIn(sweep_files()), test_name);
INSTANTIATE_TEST_SUITE_P(Corpus, BinaryReaderSweep, ::testing::ValuesIn(binary_files()), test_name);

}  // namespace
}  // namespace tovel::usd
