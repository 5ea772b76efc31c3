/*
 * Passes the arguments on and exits with the application's result.
 */
#include "apps/usd_editor/app/editor_application.hpp"

int main(int argc, char** argv) { return tovel::editor::runTovelUsdEditorApp(argc, argv); }
