#include "support/TestHome.h"

#include "common/AppPaths.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"

TestHome::TestHome()
{
    qputenv("CHRONVALE_HOME", m_dir.path().toUtf8());
    // The desktop's own settings (the log-in start entry) stay out of the
    // user's folder too.
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/xdg-config")).toUtf8());
    // Test programs live deeper in the build tree than the program itself.
    AppPaths::setShippedFolder(QStringLiteral(CHRONVALE_BUILD_SHIPPED));
    SettingsStore::resetInstance();
    UseUnitedStatesFormats();
    DateFormats::setYearWindow(YearWindow::sliding(50));
}

TestHome::~TestHome()
{
    SettingsStore::resetInstance();
}

void TestHome::reopenStore()
{
    SettingsStore::resetInstance();
    SettingsStore::instance();
}

void UseUnitedStatesFormats()
{
    DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
}
