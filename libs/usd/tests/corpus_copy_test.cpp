// The corpus tests follow the manifest, so they pass on any corpus laid out
// the same way: here a copy of the corpus with one more case the reference
// refused (a truncated crate, flatten exit 1, listed as opening) added and a
// known gap naming a case it lacks. The copy is made in a temp folder and
// this program runs its corpus tests on it.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/temp_dir.hpp"

namespace tovel::usd {
namespace {

constexpr const char* kChildMark = "TOVEL_USD_CORPUS_COPY_RUN";
constexpr const char* kAddedCase = "authored_refused_truncated_crate";

// The first crate file of the corpus, cut to half its length; a bare crate
// header when the corpus holds none.
std::string truncated_crate() {
    for (const auto& file : test::corpus_files_with_extension({".usdc", ".usd"})) {
        std::string bytes = test::TempDir::read(file.string());
        if (bytes.rfind("PXR-USDC", 0) == 0 && bytes.size() > 64) return bytes.substr(0, bytes.size() / 2);
    }
    return std::string("PXR-USDC") + std::string("\0\x09\0\0\0\0\0\0", 8) + std::string(8, '\xff');
}

TEST(CorpusCopy, CorpusTestsPassWithARefusedCaseAdded) {
    TOVEL_REQUIRE_CORPUS();
    if (std::getenv(kChildMark)) GTEST_SKIP() << "already running on a copy";
#if defined(__SANITIZE_ADDRESS__)
    // This re-runs every corpus test in one serial child; under the
    // sanitizers that takes minutes beside a loaded suite and checks nothing
    // the sanitized corpus tests do not check on their own, case by case.
    GTEST_SKIP() << "the manifest logic is checked by the plain build";
#endif
    test::TempDir dir;
    const auto copy = dir.path() / "corpus";
    std::filesystem::copy(test::corpus_dir(), copy, std::filesystem::copy_options::recursive);

    dir.write(std::string("corpus/cases/") + kAddedCase + "/root.usdc", truncated_crate());
    dir.write(std::string("corpus/expected/") + kAddedCase + ".json",
              R"({"format": "usddump-1", "openErrors": ["truncated"], "openSucceeded": true, "rootFile": "root.usdc"})");
    {
        std::string manifest = test::TempDir::read((copy / "manifest.tsv").string());
        if (!manifest.empty() && manifest.back() != '\n') manifest += '\n';
        manifest += std::string(kAddedCase) +
                    "\troot.usdc\twritten for this corpus\tnone\tyes\t1\tusdc\tmalformed: a crate cut in half\n";
        std::ofstream(copy / "manifest.tsv", std::ios::binary) << manifest;
    }

    // The known gaps may name a case this corpus lacks.
    const std::string gaps = dir.write("known_gaps.tsv", test::TempDir::read(TOVEL_USD_KNOWN_GAPS) +
                                                           "no_such_case\tflatten\ta case of another corpus\n");

    const std::string log = dir.file("run.log");
    const std::string command = std::string(kChildMark) + "=1 TOVEL_USD_CORPUS='" + copy.string() +
                                "' TOVEL_USD_KNOWN_GAPS='" + gaps + "' /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter='Corpus/Stage*:Corpus/ReaderSweep.*:CorpusLayer.*:"
                                "StageCorpus.*:CrateReader.Corpus*:Usdz.EveryCorpus*' > '" +
                                log + "' 2>&1";
    int status = std::system(command.c_str());
    std::string output = test::TempDir::read(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the corpus tests fail on the copy:\n" << output.substr(output.size() > 20000 ? output.size() - 20000 : 0);
    // The added case was seen and refused.
    EXPECT_NE(output.find(std::string("[       OK ] Corpus/StageRefusal.IsRefusedWithAClearError/") + kAddedCase),
              std::string::npos)
        << output.substr(0, 4000);
}

}  // namespace
}  // namespace tovel::usd
