// Printing a task list from the Task Lists window: the page's title, header
// and rows, long texts wrapped and the page breaks, and failures.
#include "TaskWindowFixture.h"
#include "support/RecordingSurface.h"

#include <QAction>

class TestTaskPrint : public TaskWindowFixture
{
    Q_OBJECT

private slots:
    void init() { setUpTree(); }
    void cleanup() { tearDown(); }

    // The recorder's 10-point text is 40 units a character and 80 high; its
    // page 4800 by 6000, so the Date column is at 3360 and Priority at 4080.
    void printsTheListUnderItsTitleAndHeader()
    {
        Tfrm_Task* w = open();
        w->mnu_ListPrint->trigger();
        QCOMPARE(m_services->printJobs.size(), 1);
        const PrintRecord& job = *m_services->printJobs.first();
        QVERIFY(job.begun && job.ended);
        QCOMPARE(job.pages, 1);

        const QString title = "Errands - January 14, 2003";
        const PrintOp t = job.text(title);
        QCOMPARE(QPoint(t.x, t.y), QPoint((4800 - title.size() * 48) / 2, 100));
        QVERIFY(t.bold);
        QCOMPARE(t.size, 12);

        const int header = 100 + 80 + 100;
        for (const auto& [text, x] : {std::pair{"Task", 50}, {"Date", 3360}, {"Priority", 4080}}) {
            const PrintOp op = job.text(text);
            QCOMPARE(QPoint(op.x, op.y), QPoint(x, header));
            QVERIFY(!op.bold);
            QCOMPARE(op.size, 10);
        }
        const int rule = header + 80;
        QList<QLine> lines;
        for (const PrintOp& op : job.all(PrintOp::Line)) {
            lines << QLine(op.x, op.y, op.x2, op.y2);
            QCOMPARE(op.penWidth, 2);
        }
        QCOMPARE(lines, (QList<QLine>{{50, rule, 3335, rule}, {3360, rule, 4055, rule}, {4080, rule, 4775, rule}}));

        // Rows in the list's order, 100 apart; the ticked "Zed" gets the same empty box.
        const QStringList order{"cherry", "apple", "Zed", "Banana"};
        const QStringList dates{"12/1/2002", "1/14/2003", "2/1/2003", "soon"};
        const QStringList priorities{"Low", "2", "Top", "1"};
        const QList<PrintOp> frames = job.all(PrintOp::Frame);
        QCOMPARE(frames.size(), 3 * order.size());
        for (int i = 0; i < order.size(); ++i) {
            const int y = rule + 50 + i * 100;
            QCOMPARE(QPoint(job.text(order[i]).x, job.text(order[i]).y), QPoint(150, y));
            QCOMPARE(QPoint(job.text(dates[i]).x, job.text(dates[i]).y), QPoint(3360, y));
            QCOMPARE(QPoint(job.text(priorities[i]).x, job.text(priorities[i]).y), QPoint(4080, y));
            for (int k = 0; k < 3; ++k) {
                const PrintOp& f = frames[3 * i + k];
                QCOMPARE(QRect(QPoint(f.x, f.y), QPoint(f.x2, f.y2)),
                         QRect(QPoint(50 + k, y + k), QPoint(100 - k, y + 50 - k)));
                QCOMPARE(f.fill, QColor(Qt::darkBlue));
            }
        }
    }

    void printsAFolderOrAnEmptyListAsTitleAndHeaderOnly()
    {
        Tfrm_Task* w = open();
        clickNode(node("Work"));
        w->mnu_ListPrint->trigger();
        QVERIFY(writeBytes(m_root + "/Empty.lst", ""));
        w->LoadFolders();
        clickNode(node("Empty"));
        w->mnu_ListPrint->trigger();
        QCOMPARE(m_services->printJobs.size(), 2);
        QCOMPARE(m_services->printJobs[0]->texts(),
                 (QStringList{"Work - January 14, 2003", "Task", "Date", "Priority"}));
        QCOMPARE(m_services->printJobs[1]->texts(),
                 (QStringList{"Empty - January 14, 2003", "Task", "Date", "Priority"}));
        QCOMPARE(m_services->printJobs[1]->all(PrintOp::Line).size(), 3);
        QVERIFY(m_services->printJobs[1]->all(PrintOp::Frame).isEmpty());
    }

    void printsLongTextsWrappedAndBreaksPages()
    {
        // A long text, one with its own line breaks, then enough short ones to fill a page.
        QByteArray file = "Buy " + QByteArray("paint brushes rollers and tape ").repeated(6) + "|1/1/2003|1|0|\r\n"
                          "first&#13;&#10;second|1/2/2003|2|0|\r\n";
        for (int i = 0; i < 60; ++i)
            file += "task " + QByteArray::number(i) + "|1/3/2003|3|0|\r\n";
        QVERIFY(writeBytes(m_root + "/Long.lst", file));
        Tfrm_Task* w = open();
        clickNode(node("Long"));
        clickHeader(1); // by date: the long one first, then the two-line one
        clickHeader(1);
        w->mnu_ListPrint->trigger();
        const PrintRecord& job = *m_services->printJobs.first();

        const int top = 100 + 80 + 100 + 80 + 50;
        QList<PrintOp> first;
        for (const PrintOp& op : job.all(PrintOp::Text))
            if (op.page == 1 && op.x == 150 && op.y >= top && op.y < job.text("first").y)
                first << op;
        QVERIFY(first.size() > 1);
        QString joined;
        for (int i = 0; i < first.size(); ++i) {
            QCOMPARE(first[i].y, top + i * 80);
            QVERIFY(first[i].text.size() * 40 <= 3360 - 175);
            joined += first[i].text;
        }
        QCOMPARE(joined.simplified(), ("Buy " + QString("paint brushes rollers and tape ").repeated(6)).simplified());
        QCOMPARE(job.text("1/1/2003").y, top);
        // The next task starts 20 below the last line; its own line breaks make two lines.
        const int second = top + first.size() * 80 + 20;
        QCOMPARE(job.text("first").y, second);
        QCOMPARE(job.text("second").y, second + 80);
        int next = INT_MAX;
        for (const PrintOp& op : job.all(PrintOp::Text))
            if (op.page == 1 && op.x == 150 && op.y > second + 80)
                next = qMin(next, op.y);
        QCOMPARE(next, second + 160 + 20);

        // A page breaks once fewer than 150 remain below the next top; it starts at 100, without the header.
        QVERIFY(job.pages >= 2);
        const QStringList page2 = job.textsOnPage(2);
        QVERIFY(!page2.contains("Task"));
        const PrintOp firstOnPage2 = job.text(page2.first());
        QCOMPARE(firstOnPage2.y, 100);
        int lastTop = 0;
        for (const PrintOp& op : job.all(PrintOp::Text))
            if (op.page == 1 && op.x == 150)
                lastTop = qMax(lastTop, op.y);
        // The last row of page 1 left too little room; the one before it enough.
        QVERIFY(6000 < lastTop + 100 + 150);
        QVERIFY(6000 >= lastTop + 150);
    }

    void printingCancelledOrRefusedLeavesTheListAlone()
    {
        Tfrm_Task* w = open();
        m_services->cancelPrinting = true;
        w->mnu_ListPrint->trigger();
        QVERIFY(m_services->printJobs.isEmpty());
        m_services->cancelPrinting = false;
        m_services->printerError = "The printer is out of paper";
        w->mnu_ListPrint->trigger();
        QCOMPARE(m_services->messages.size(), 1);
        QVERIFY(m_services->messages.first().text.contains("The printer is out of paper"));
        QCOMPARE(texts(), (QStringList{"cherry", "apple", "Zed", "Banana"}));
    }
};

QTEST_MAIN(TestTaskPrint)
#include "tst_taskprint.moc"
