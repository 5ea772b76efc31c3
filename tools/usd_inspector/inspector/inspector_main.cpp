/*
 * Hands the arguments after the program name to run_usd_inspector.
 */
#include "tools/usd_inspector/inspector/inspector_program.hpp"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tovel::run_usd_inspector(arguments, std::cout, std::cerr);
}
