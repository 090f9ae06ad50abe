// The month grid as the X server shows it: a larger Events Calendar on a
// private Xvfb, grabbed from the screen. The grid's accessible cells say where
// each day is; the day with three events has text below its number, and at
// the window's first size a day with events and no icon shows its dot.
#include "CalendarFixtures.h"

#include "support/TestEnvironment.h"
#include "support/XDesktop.h"

#include <QAccessible>
#include <QScreen>
#include <QtTest>

using namespace fixtures;

namespace {

XDesktop* g_desktop = nullptr;
bool g_started = false;

const QDate kToday(2003, 1, 14);
const QDate kBusy(2003, 1, 16); // a Thursday
const QDate kEmpty(2003, 1, 22); // a Wednesday

// Pixels of an area that stand out from its commonest colour; -1 when the
// picture does not hold the area.
int inkPixels(const QImage& image, const QRect& area)
{
    if (!image.rect().contains(area))
        return -1;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int ink = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb c = it.key();
        const int apart = qMax(qAbs(qRed(c) - qRed(background)),
                               qMax(qAbs(qGreen(c) - qGreen(background)), qAbs(qBlue(c) - qBlue(background))));
        if (apart > 96)
            ink += it.value();
    }
    return ink;
}

} // namespace

class TestGridScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString missing = g_started ? QString() : g_desktop->skipReason();
        // The window manager is running once it frames a new window.
        bool running = false;
        for (int attempt = 0; missing.isEmpty() && attempt < 20 && !running; ++attempt) {
            QWidget probe;
            probe.resize(100, 100);
            probe.show();
            running = QTest::qWaitForWindowExposed(&probe)
                && QTest::qWaitFor([&] { return probe.windowHandle()->frameGeometry().top() < probe.geometry().top(); },
                                   500);
        }
        if (missing.isEmpty() && !running)
            missing = QStringLiteral("openbox draws no frames");
        if (missing.isEmpty())
            return;
        if (XDesktop::mustRun())
            QFAIL(qPrintable(missing));
        QSKIP(qPrintable(missing));
    }
    void init() { m_env.emplace(QDateTime(kToday, QTime(10, 0))); }
    void cleanup() { m_env.reset(); }

    void dayWithEventsShowsTheirText()
    {
        addEvent(kBusy, "9:00 AM", "Breakfast with the team");
        addEvent(kBusy, "11:00 AM", "Review", "ddd");
        addEvent(kBusy, "4:00 PM", "Call home", "d");
        Tfrm_Events window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1200, 760);
        QTRY_COMPARE(window.size(), QSize(1200, 760));

        // Below the day number, inside the frames of the current day and today.
        auto linesArea = [&window](const QDate& date) {
            int column = 0, row = 0;
            if (!findCell(&window, date, &column, &row))
                return QRect();
            QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(window.Grid1)->tableInterface();
            const QRect cell = table->cellAt(row - 1, column)->rect();
            return cell.adjusted(3, cell.height() / 3, -3, -3).translated(-window.mapToGlobal(QPoint(0, 0)));
        };
        const QRect busy = linesArea(kBusy);
        const QRect empty = linesArea(kEmpty);
        QVERIFY(busy.height() > 20);
        auto shot = [&window] { return window.screen()->grabWindow(window.winId()).toImage(); };
        QTRY_VERIFY2(inkPixels(shot(), busy) > 60, qPrintable(QString::number(inkPixels(shot(), busy))));
        QCOMPARE(inkPixels(shot(), empty), 0);
        const QString name = cellName(&window, kBusy);
        for (const char* text : {"Breakfast with the team", "Review", "Call home"})
            QVERIFY2(name.contains(QLatin1String(text)), qPrintable(name));
    }

    void smallWindowMarksADayWithEvents()
    {
        addEvent(kBusy, "9:00 AM", "Dentist");
        Tfrm_Events window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(cellName(&window, kBusy).endsWith(QLatin1String("marked with a dot")),
                 qPrintable(cellName(&window, kBusy)));
        QVERIFY(!cellName(&window, kEmpty).contains(QLatin1String("marked")));
        // The dot sits where an icon would: the top right corner of the cell.
        auto iconArea = [&window](const QDate& date) {
            int column = 0, row = 0;
            if (!findCell(&window, date, &column, &row))
                return QRect();
            const QRect cell = window.Grid1->cellRect(column, row);
            const QPoint origin = window.Grid1->mapTo(&window, QPoint(0, 0));
            return QRect(cell.right() + 1 - 17, cell.top() + 1, 16, 16).translated(origin);
        };
        auto shot = [&window] { return window.screen()->grabWindow(window.winId()).toImage(); };
        QTRY_VERIFY2(inkPixels(shot(), iconArea(kBusy)) > 3, qPrintable(QString::number(inkPixels(shot(), iconArea(kBusy)))));
        QCOMPARE(inkPixels(shot(), iconArea(kEmpty)), 0);
    }

private:
    static QString cellName(Tfrm_Events* window, const QDate& date)
    {
        int column = 0, row = 0;
        if (!findCell(window, date, &column, &row))
            return QString();
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(window->Grid1)->tableInterface();
        return table->cellAt(row - 1, column)->text(QAccessible::Name);
    }

    std::optional<TestEnvironment> m_env;
};

int main(int argc, char* argv[])
{
    XDesktop desktop;
    g_desktop = &desktop;
    g_started = desktop.start({"openbox", "--sm-disable"}, QSize(1600, 1000));
    if (g_started)
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestGridScreenshot test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gridscreenshot.moc"
