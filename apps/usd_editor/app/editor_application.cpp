#include "apps/usd_editor/app/editor_application.hpp"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <memory>

#include <QTimer>

#include "apps/usd_editor/app/editor_commands.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/link_handler.hpp"
#include "apps/usd_editor/app/probe/accessible_tree_probe.hpp"
#include "apps/usd_editor/app/quit_signals.hpp"
#include "apps/usd_editor/app/command_screenshots.hpp"
#include "apps/usd_editor/app/startup_screenshots.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/updater/editor_updater.hpp"
#include "client/client_target.hpp"
#include "client/session_tokens/session_tokens.hpp"

namespace tovel::editor {

int runTovelUsdEditorApp(int argc, char** argv) {
    // Before QApplication: asking for help must not need a display.
    if (editorHelpRequested(std::vector<std::string>(argv, argv + argc))) {
        const std::string usage = editorUsageText();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    // Numbers in texts never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    installQuitSignals(application);
    installAccessibleTreeProbe(application);

    std::vector<std::string> arguments(argv, argv + argc);
    EditorConfiguration configuration = parseEditorConfiguration(arguments, currentWorkingDirectory());
    readEnvironmentSwitches(configuration);

    // A link for an editor that already runs is handed to it; this one ends.
    VornEditorURLHandler& links = VornEditorURLHandler::shared();
    const QList<QUrl> launchLinks = VornEditorURLHandler::launchURLs(application.arguments());
    const QString socket = VornEditorURLHandler::socketPath();
    if (!launchLinks.isEmpty() && VornEditorURLHandler::handOver(socket, launchLinks)) return 0;
    if (!links.installed) {
        links.installed = true;
        links.listen(socket);
    }
    // The window's first show hands the command-line links to the model itself.

    UserDefaults defaults(UserDefaults::defaultFile());
    SteadyMonotonicClock clock;
    EditorUpdater updater;
    int status = 0;
    {
        QObject schedulerContext;
        QtScheduler scheduler(&schedulerContext);
        EditorModelServices services;
        services.defaults = &defaults;
        services.scheduler = &scheduler;
        services.clock = &clock;
        // The token store the player shares: one account per server.
        services.loadSessionToken = [](const std::string& server) {
            return client::load_vorn_session_token(client::shared_session_token_store(), server,
                                                   client::default_server_url);
        };
        services.forgetSessionToken = [](const std::string& server) {
            client::save_vorn_session_token(client::shared_session_token_store(), "", server,
                                            client::default_server_url);
        };
        services.saveSessionToken = [](const std::string& server, const std::string& token) {
            client::save_vorn_session_token(client::shared_session_token_store(), token, server,
                                            client::default_server_url);
        };
        EditorModel model(configuration, services);
        EditorWindow window(model);
        auto* commands = new VornEditorCommands(model, updater, window);
        saveMenuScreenshotsAfterWindowScreenshot(window, commands->menus());
        saveCommandScreenshotsAfterWindowScreenshot(window, model);
        // Room for the menu bar and the panes; the window manager may change it.
        window.resize(1280, 800);
        window.show();
        QTimer::singleShot(3000, &window, [&updater] { updater.startOnce(); });
        status = application.exec();
        // The window went away before the start-up delay ended: the updater
        // still starts (a later start does nothing).
        updater.startOnce();
    }
    return status;
}

}  // namespace tovel::editor
