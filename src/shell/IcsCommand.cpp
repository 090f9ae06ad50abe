/*
 * Runs a calendar export or import straight from the command line, without a window. It first
 * decides whether the arguments are its own, then checks that the settings store can serve the
 * request, and only then calls ICalendar. An empty result tells the caller to go on with its
 * normal start; otherwise the value is the exit status: 0 for done, 1 for a failure, 2 for wrong
 * usage. Results go to standard output, problems to standard error.
 */
#include "shell/IcsCommand.h"

#include "calendar/ICalendar.h"
#include "common/AppPaths.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    // Flushing at once keeps messages in order when both streams go to the same file.
    std::fflush(stream);
}

} // namespace

std::optional<int> RunIcsCommand(int argc, char* argv[])
{
    if (argc < 2)
        return std::nullopt;
    const QString option = QString::fromLocal8Bit(argv[1]);
    const bool exporting = option == QLatin1String("--export-ics");
    if (!exporting && option != QLatin1String("--import-ics"))
        return std::nullopt;
    // The count is tested first, so argv[2] is read only when it exists. Extra arguments are
    // refused as well as a missing or empty name.
    if (argc != 3 || argv[2][0] == '\0') {
        print(stderr, QStringLiteral("chronvale: %1 takes one file name").arg(option));
        return 2;
    }
    // Created only once the command is known to be ours, because the normal start makes its own
    // application object and Qt allows one at a time.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Chronvale"));
    DateFormats::setYearWindow(YearWindow::sliding(50));
    const QString fileName = QString::fromLocal8Bit(argv[2]);

    SettingsStore& store = SettingsStore::instance();
    // Covers damage found while the store was being opened. An import carries on after the
    // message, into the new store.
    if (!store.movedAsidePath().isEmpty()) {
        print(stderr, QStringLiteral("chronvale: the settings store was damaged and has been moved to %1; a new one "
                                     "was started.")
                          .arg(store.movedAsidePath()));
        // The new store is empty: its export would replace a good copy with nothing.
        if (exporting) {
            print(stderr, QStringLiteral("chronvale: %1 was not written.").arg(fileName));
            return 1;
        }
    }
    // A store kept only in memory (its file could not be opened) would take
    // an import and lose it, and has nothing to export.
    const bool temporary = store.fileName() == QLatin1String(":memory:");
    // A read-only store is enough for an export, but not for an import.
    if (!store.isOpen() || temporary || (!exporting && store.isReadOnly())) {
        const QString why = store.openProblem().isEmpty() ? QString() : QStringLiteral(": ") + store.openProblem();
        print(stderr, QStringLiteral("chronvale: the settings store %1 cannot be %2%3; nothing was done.")
                          .arg(temporary ? AppPaths::storeFile() : store.fileName(),
                               exporting ? QStringLiteral("read") : QStringLiteral("written"), why));
        return 1;
    }
    // Damage met on the way moves the store aside: say where it went.
    store.setDamageHandler([](const QString& movedTo) {
        print(stderr, movedTo.isEmpty()
                          ? QStringLiteral("chronvale: the settings store was found damaged and could not be moved aside.")
                          : QStringLiteral("chronvale: the settings store was found damaged and has been moved to %1.")
                                .arg(movedTo));
    });
    QString error;
    if (exporting) {
        ICalendar::ExportSummary summary;
        if (!ICalendar::exportFile(fileName, &summary, &error)) {
            print(stderr, QStringLiteral("chronvale: ") + error);
            return 1;
        }
        print(stdout, summary.text(fileName));
        return 0;
    }
    ICalendar::ImportSummary summary;
    // The summary is printed only on success; on failure the error text takes its place.
    if (!ICalendar::importFile(fileName, &summary, &error)) {
        print(stderr, QStringLiteral("chronvale: ") + error);
        return 1;
    }
    print(stdout, summary.text(fileName));
    return 0;
}
