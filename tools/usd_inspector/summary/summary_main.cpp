/*
 * Hands the arguments after the program name to run_inspection_summary and exits with its status.
 */
#include "tools/usd_inspector/summary/inspection_summary.hpp"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tovel::run_inspection_summary(arguments, std::cout, std::cerr);
}
