// The desktop opener against stand-in openers that report the name they were
// started by and the argument they got through a FIFO: reading the FIFO
// waits for the child itself, with no clock. Each report has a FIFO of its
// own: an opener that has written its line may not have exited yet, and while
// it holds a shared FIFO's write end the next reader opens it at once and
// reads the end of the stream, not the next opener's line. A stand-in xdg-mime names an
// application for "codex" links only while the file "codex-handler" is in
// the folder.

#include "client/open_url_in_browser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tovel::runtime {
namespace {

namespace fs = std::filesystem;

// Restores an environment variable as the test found it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedVariable() { set(old_); }

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

class OpenUrlInBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/open-url-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_NO_FATAL_FAILURE(report_to_a_new_fifo());
        // Shell built-ins only: the xdg-open case runs with PATH cut down.
        for (const char* name : {"browser", "xdg-open"}) {
            std::ofstream(folder_ / name) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"${0##*/}\" \"$#\" \"$1\" > \"$OPEN_URL_TEST_REPORT\"\n";
            fs::permissions(folder_ / name, fs::perms::owner_all);
        }
        std::ofstream(folder_ / "xdg-mime") << "#!/bin/sh\n[ \"$1 $2 $3\" = 'query default x-scheme-handler/codex' ] && "
                                               "[ -e '" << (folder_ / "codex-handler").string()
                                            << "' ] && echo codex.desktop\nexit 0\n";
        fs::permissions(folder_ / "xdg-mime", fs::perms::owner_all);
    }
    void codexHasAnApplication() const { std::ofstream(folder_ / "codex-handler") << ""; }
    void TearDown() override {
        report_to_.reset();
        fs::remove_all(folder_);
    }

    // The FIFO the next opener started reports through.
    void report_to_a_new_fifo() {
        fifo_ = folder_ / ("report-" + std::to_string(++reports_));
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        report_to_.reset();
        report_to_.emplace("OPEN_URL_TEST_REPORT", fifo_.string());
    }

    // What the opener that was started wrote (blocks until it writes).
    std::string report() {
        std::string line;
        {
            std::ifstream in(fifo_);
            std::getline(in, line);
        }
        report_to_a_new_fifo();
        return line;
    }

    fs::path folder_;
    fs::path fifo_;
    int reports_ = 0;
    std::optional<ScopedVariable> report_to_;
};

TEST_F(OpenUrlInBrowserTest, TheChosenOpenerGetsTheLinkAsItsOnlyArgument) {
    const std::string risky = "https://example.test/a b?x=1;touch${IFS}nothing&y=$(id)#'\"";
    struct Row {
        const char* name;
        std::optional<std::string> browser;  // $VORN_BROWSER; none: unset
        std::string url;
        std::string opener;                  // the name the started opener saw
    };
    const Row rows[] = {
        {"VORN_BROWSER first", (folder_ / "browser").string(), "https://example.test/sign-in", "browser"},
        {"a link with shell text stays one argument", (folder_ / "browser").string(), risky, "browser"},
        {"an empty VORN_BROWSER is not a choice", std::string(), "codex://threads/new", "xdg-open"},
        {"no VORN_BROWSER: xdg-open from PATH", std::nullopt, "https://example.test/", "xdg-open"},
    };
    const ScopedVariable path("PATH", folder_.string());
    codexHasAnApplication();
    for (const Row& row : rows) {
        const ScopedVariable browser("VORN_BROWSER", row.browser);
        ASSERT_TRUE(open_url_in_browser(row.url)) << row.name;
        EXPECT_EQ(report(), row.opener + "|1|" + row.url) << row.name;
    }
}

// xdg-open says it started whatever it then does with a link no application
// takes: such a link is refused before any opener starts (so the caller can
// say the system could not open it), web links never need an application,
// and a chosen opener is trusted with every link.
TEST_F(OpenUrlInBrowserTest, ALinkNoApplicationTakesIsRefusedUnlessAnOpenerIsChosen) {
    const ScopedVariable path("PATH", folder_.string());
    {
        const ScopedVariable browser("VORN_BROWSER", std::nullopt);
        EXPECT_FALSE(open_url_in_browser("codex://threads/new"));
        EXPECT_FALSE(open_url_in_browser("other-app+x://anything"));
        // The next report is this link's: the refused ones started nothing.
        ASSERT_TRUE(open_url_in_browser("https://example.test/"));
        EXPECT_EQ(report(), "xdg-open|1|https://example.test/");
        codexHasAnApplication();
        ASSERT_TRUE(open_url_in_browser("CODEX://threads/new"));
        EXPECT_EQ(report(), "xdg-open|1|CODEX://threads/new");
        EXPECT_FALSE(open_url_in_browser("other-app+x://anything"));
    }
    const ScopedVariable browser("VORN_BROWSER", (folder_ / "browser").string());
    ASSERT_TRUE(open_url_in_browser("other-app+x://anything"));
    EXPECT_EQ(report(), "browser|1|other-app+x://anything");
}

TEST_F(OpenUrlInBrowserTest, AnOpenerThatCannotStartIsAFailure) {
    const ScopedVariable path("PATH", (folder_ / "empty").string());
    {
        const ScopedVariable browser("VORN_BROWSER", (folder_ / "missing").string());
        EXPECT_FALSE(open_url_in_browser("https://example.test/"));
    }
    const ScopedVariable browser("VORN_BROWSER", std::nullopt);
    EXPECT_FALSE(open_url_in_browser("https://example.test/"));
}

}  // namespace
}  // namespace tovel::runtime
