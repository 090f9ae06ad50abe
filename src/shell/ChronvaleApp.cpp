#include "shell/ChronvaleApp.h"

#include "common/AppPaths.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"
#include "shell/ChronvaleApplication.h"
#include "shell/CommandLetter.h"
#include "shell/IcsCommand.h"
#include "shell/ShellEventLog.h"
#include "shell/SingleInstance.h"
#include "shell/SyncCommand.h"
#include "shell/TerminationSignals.h"
#include "shell/Unt_main.h"
#include "version.h"
#include "widgets/Accessibility.h"
#include "widgets/Unt_common.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

struct StartRequest
{
    QString firstArgument;
    bool skipSearch = false;
    // The letter handed to a running instance; "C" for a plain second start.
    char letter = 'C';
    bool letterAfterStart = false;
    bool invalid = false;
    bool unknownOption = false;
    bool help = false;
    bool version = false;
};

const char kUsage[] =
    "Usage: chronvale [--command LETTER]\n"
    "       chronvale \\InDesign\n"
    "       chronvale --export-ics FILE | --import-ics FILE\n"
    "       chronvale --add-account URL --user NAME [--calendar NAME] [--allow-unencrypted]\n"
    "       chronvale --sync [--confirm-deletions]\n"
    "Events calendar, alarms and task lists in the system tray. Only one Chronvale\n"
    "runs for each user: a second start hands the running one its command and ends.\n"
    "\n"
    "Options:\n"
    "  --command LETTER  run a command in the running Chronvale, starting it first\n"
    "                    when none runs: C (Events Calendar), L (Alarm Manager),\n"
    "                    P (Preferences) or T (Task Lists)\n"
    "  \\InDesign         start another Chronvale even when one is running\n"
    "  --export-ics FILE write the calendar to an iCalendar file and end\n"
    "  --import-ics FILE read an iCalendar file into the calendar and end\n"
    "  --add-account URL --user NAME [--calendar NAME] [--allow-unencrypted]\n"
    "                    sync the calendar with that user's calendar on a CalDAV\n"
    "                    server (chosen by NAME when there are several); the\n"
    "                    password is read from standard input and kept in the\n"
    "                    desktop's secret store; plain http only to this machine\n"
    "                    unless --allow-unencrypted\n"
    "  --sync [--confirm-deletions]\n"
    "                    sync every calendar account once and end; deletions of\n"
    "                    everything on one side wait for --confirm-deletions\n"
    "  -h, --help        show this help and end\n"
    "  -v, --version     show the version and end\n"
    "\n"
    "Files: ~/.local/share/chronvale (help, sounds, icons, task lists) and\n"
    "~/.config/chronvale/settings.db (events, alarms, preferences); with\n"
    "CHRONVALE_HOME=DIR both are kept in DIR.\n";

// Qt reads its own options with one dash or two ("--platform wayland").
bool isQtOption(const QString& argument)
{
    static const char* const names[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                        "qwindowgeometry", "qwindowicon", "qwindowtitle", "reverse",
                                        "session", "style", "stylesheet", "widgetcount", "display"};
    const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
    for (const char* known : names) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

StartRequest readCommandLine(int argc, char* argv[])
{
    StartRequest request;
    if (argc < 2)
        return request;
    request.firstArgument = QString::fromLocal8Bit(argv[1]);
    if (request.firstArgument == QLatin1String("\\InDesign")) {
        request.skipSearch = true;
    } else if (request.firstArgument == QLatin1String("--help") || request.firstArgument == QLatin1String("-h")) {
        request.help = true;
    } else if (request.firstArgument == QLatin1String("--version") || request.firstArgument == QLatin1String("-v")) {
        request.version = true;
    } else if (request.firstArgument == QLatin1String("--command")) {
        const char* letter = argc >= 3 ? argv[2] : "";
        request.invalid = std::strlen(letter) != 1 || !commandLetterFrom(QChar::fromLatin1(letter[0]));
        request.letter = letter[0];
        request.letterAfterStart = true;
    } else if (request.firstArgument.startsWith(QLatin1String("--")) && !isQtOption(request.firstArgument)) {
        // An option of another build or a typing slip: starting the tray
        // program instead would leave a script waiting for it.
        request.unknownOption = true;
    }
    return request;
}

int runApplication(int argc, char* argv[], const StartRequest& request, const QString& serverName,
                   InstanceLock& lock)
{
    ChronvaleApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chronvale"));
    QApplication::setDesktopFileName(QStringLiteral("chronvale"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/chronvale.png")));
    // The program lives in the tray: closing the last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallAccessibility();

    // Listen before anything slow, so a start right behind us finds us. An
    // instance made by "\InDesign" next to a live one runs without.
    InstanceServer server;
    if ((lock.isLocked() || !lock.isUsable()) && server.listen(serverName))
        lock.publish(server.fullServerName());

    try {
        DateFormats::setYearWindow(YearWindow::sliding(50));
        AppPaths::installShippedFiles();
        SettingsStore::instance();
        ReportStoreRecovery();
        WatchStoreDamage();

        TerminationSignals termination;
        TClass_Chronvale main(request.firstArgument);

        ConnectProgramEnd(app, main, termination);
        // Letters run from the event loop, not inside the socket's handler:
        // "P" opens a modal dialog.
        QObject::connect(&server, &InstanceServer::letterReceived, &main, &TClass_Chronvale::RunCommand,
                         Qt::QueuedConnection);

        if (request.letterAfterStart) {
            const CommandLetter letter = *commandLetterFrom(QChar::fromLatin1(request.letter));
            QTimer::singleShot(0, &main, [&main, letter] { main.RunCommand(letter); });
        }
        QTimer::singleShot(0, &main, [] { LogShellEvent(QStringLiteral("ready")); });
        app.exec();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromLocal8Bit(e.what()), MsgIcon::Error);
    }
    return 0;
}

} // namespace

void ConnectProgramEnd(QApplication& app, TClass_Chronvale& main, TerminationSignals& termination)
{
    // Not quit(), which a window that stays open would call off: by now the
    // main object has closed what it could, and a termination signal must
    // end the program even then.
    QObject::connect(
        &main, &TClass_Chronvale::quitRequested, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &main, &TClass_Chronvale::EndProgram);
    // The session may be ending: every window stores what it holds now,
    // since the program may not get another chance, but stays open, as
    // the user may yet cancel the logout. A session that really ends
    // quits the application, and the windows close below.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &main, [&main](QSessionManager&) { main.SaveOpenWindows(); },
        Qt::DirectConnection);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &main, [&main] { main.CloseOpenWindows(); });
}

int RunChronvale(int argc, char* argv[])
{
    // Whole-calendar file commands run against the store and end; they need
    // neither a display nor the running instance.
    if (const auto status = RunIcsCommand(argc, argv))
        return *status;
    if (const auto status = RunSyncCommand(argc, argv))
        return *status;
    const StartRequest request = readCommandLine(argc, argv);
    // Answered without a display, a store or a look for the running instance.
    if (request.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (request.version) {
        std::fputs("chronvale " CHRONVALE_VERSION "\n", stdout);
        return 0;
    }
    if (request.unknownOption) {
        std::fprintf(stderr,
                     "chronvale: unknown option '%s'\n"
                     "Usage: chronvale [--command LETTER] | --export-ics FILE | --import-ics FILE\n"
                     "       chronvale --add-account URL --user NAME | --sync\n"
                     "Try 'chronvale --help' for more information.\n",
                     argv[1]);
        return 2;
    }
    if (request.invalid) {
        std::fputs("chronvale: --command takes one letter: C (Events Calendar), L (Alarm Manager),\n"
                   "           P (Preferences) or T (Task Lists)\n"
                   "Try 'chronvale --help' for more information.\n",
                   stderr);
        return 2;
    }

    // The hand-over needs no display and no GUI: decide it first. The lock
    // beside the store makes one instance of two starts at the same moment,
    // and of starts with different environments.
    const QString serverName = SingleInstance::serverName(AppPaths::storeFile());
    InstanceLock lock(AppPaths::storeFile());
    if (request.skipSearch) {
        lock.tryLock();
    } else {
        switch (SingleInstance::claimStore(lock, serverName, request.letter)) {
        case SingleInstance::Claim::Instance:
            break;
        case SingleInstance::Claim::HandedOver:
            return 0;
        case SingleInstance::Claim::NoAnswer:
            std::fprintf(stderr, "chronvale: another Chronvale holds %s but does not answer; this one ends.\n",
                         QFile::encodeName(lock.path()).constData());
            return 1;
        }
    }

    return runApplication(argc, argv, request, serverName, lock);
}
