#include "common/AppPaths.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"
#include "common/Unt_common.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chronvale"));
    DateFormats::setYearWindow(YearWindow::sliding(50));
    AppPaths::installShippedFiles();
    SettingsStore::instance();
    ReportStoreRecovery();
    ShowAppMessage(QStringLiteral("Chronvale is running: the settings store is at %1.").arg(AppPaths::storeFile()));
    return 0;
}
