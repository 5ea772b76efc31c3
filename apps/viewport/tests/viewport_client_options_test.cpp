/*
 * Gives whole argument lists to the client's parser and checks the address it returns, or that it
 * returns nothing. Help is a separate question asked of the same list, because the parser itself
 * refuses --help.
 */
#include "apps/viewport/client/viewport_client_options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tovel::client::parse_viewport_client_arguments;

TEST(ViewportClientOptions, ReadsTheAddressAndAcceptsJsonLines) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string address;
    };
    // The option --address takes the next argument as it stands, even an empty text or another
    // option's name. The last one given wins, so a:1 followed by b:2 yields b:2, and without one
    // the default remains.
    const Case cases[] = {
        {{}, "127.0.0.1:50052"},
        {{"--json-lines"}, "127.0.0.1:50052"},
        {{"--address", "10.0.0.2:7000"}, "10.0.0.2:7000"},
        {{"--json-lines", "--address", "localhost:1"}, "localhost:1"},
        {{"--address", "a:1", "--json-lines", "--address", "b:2"}, "b:2"},
        {{"--address", "--json-lines"}, "--json-lines"},
        {{"--address", ""}, ""},
    };
    for (const Case& c : cases) {
        const auto options = parse_viewport_client_arguments(c.arguments);
        ASSERT_TRUE(options.has_value()) << c.address;
        EXPECT_EQ(options->address, c.address);
    }
}

TEST(ViewportClientOptions, RefusesEverythingElse) {
    // Names must match exactly, with no "=" form, and one bad argument refuses the whole list even
    // after a good address.
    const std::vector<std::vector<std::string_view>> refused = {
        {"--address"},
        {"--json-lines", "--address"},
        {"--address=127.0.0.1:50052"},
        {"--json-lines=1"},
        {"-address", "x:1"},
        {"--Address", "x:1"},
        {"127.0.0.1:50052"},
        {"--address", "x:1", "extra"},
        {"--help"},
        {""},
    };
    for (const auto& arguments : refused) {
        EXPECT_FALSE(parse_viewport_client_arguments(arguments).has_value())
            << (arguments.empty() ? "" : std::string(arguments.front()));
    }
}

TEST(ViewportClientOptions, HelpIsAskedWhereAnOptionStands) {
    using tovel::client::viewport_client_help_requested;
    EXPECT_TRUE(viewport_client_help_requested(std::vector<std::string_view>{"--help"}));
    EXPECT_TRUE(viewport_client_help_requested(std::vector<std::string_view>{"--json-lines", "-h"}));
    // Here --help is the value of --address, so the help query has to step over values just as the
    // parser does.
    EXPECT_FALSE(viewport_client_help_requested(std::vector<std::string_view>{"--address", "--help"}));
    const std::string usage = tovel::client::viewport_client_usage_text();
    EXPECT_TRUE(usage.starts_with(std::string(tovel::client::viewport_client_usage) + "\n")) << usage;
    // The leading blanks look for the indented option entries, not for the same words in the first
    // usage line.
    for (const char* option : {"  --address <host:port>", "  --json-lines", "  -h, --help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
