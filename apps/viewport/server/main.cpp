/*
 * Passes the arguments, without the program name, to run_viewport_server and exits with its
 * result.
 */
#include "apps/viewport/server/viewport_server_program.hpp"

int main(int argc, char** argv) {
    return tovel::viewport::run_viewport_server(std::vector<std::string>(argv + 1, argv + argc));
}
