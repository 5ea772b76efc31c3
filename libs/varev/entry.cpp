// main() of a varev program: the program describes itself in varev_main().
#include "libs/varev/app.h"

int main(int argc, char* argv[]) {
    sapp_desc desc = varev_main(argc, argv);
    sapp_run(&desc);
    return 0;
}
