// The printing surface's choice of device, its errors, and the wrapping of
// report texts for a printed column.
#include "common/TextWrap.h"
#include "support/FullDisk.h"
#include "support/RecordingSurface.h"
#include "support/TestHome.h"
#include "support/TestServices.h"
#include "widgets/PrinterSurface.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

// The wrapping tests compare TextWrap with fixed lines and with a real text box. The printing
// tests queue answers or set an error in the test services, then check the result, the messages
// and the file on disk.
class tst_Printing : public QObject
{
    Q_OBJECT

private slots:
    // This runs before each data row as well, so the message counts and queued answers of one row
    // do not reach the next.
    void init() { m_services = TestServices::install(); }
    void wrapping_data();
    void wrapping();
    void linesAreTheBoxLines_data();
    void linesAreTheBoxLines();
    void noDefaultPrinterOffersPdf_data();
    void noDefaultPrinterOffersPdf();
    void pdfSurfaceWritesTheFile();
    void printerErrorIsTold();
    void pdfOnAFullDisk();

private:
    TestHome m_home;
    TestServices* m_services = nullptr;
};

namespace {

// 10-point text on the recorder: 40 units a character.
int measure(const QString& text)
{
    return int(text.size()) * 40;
}

// The font is the one linesAreTheBoxLines gives its real text box.
TextWrap::Box memo()
{
    return {QFont(QStringLiteral("DejaVu Sans"), 8), 350, 12};
}

} // namespace

void tst_Printing::wrapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected"); // empty: only check the lines fit and keep the text

    // At 40 units a character this word is 20000 units wide and has no place to break, so it must
    // be split inside.
    const QString word500 = QString(500, QLatin1Char('x'));
    QTest::newRow("empty") << QString() << 400 << QStringList();
    QTest::newRow("one short line") << "Dentist" << 2000 << QStringList{"Dentist"};
    // A CR LF pair counts as one break, and the break characters do not appear in the lines.
    QTest::newRow("own line breaks kept") << "Bring\r\nthe\nbook" << 2000 << QStringList{"Bring", "the", "book"};
    QTest::newRow("final line break opens no line") << "Call Bob\n" << 2000 << QStringList{"Call Bob"};
    // 400 units hold 10 characters, and the space after a word counts. "the quick " is exactly 10
    // and fits; "jumps over " would be 11, or 440 units, so "over " moves to the next line.
    QTest::newRow("breaks at word boundaries") << "the quick brown fox jumps over the lazy dog" << 400
                                               << QStringList{"the quick ", "brown fox ", "jumps ", "over the ",
                                                              "lazy dog"};
    QTest::newRow("500-character word, narrow column") << word500 << 100 << QStringList();
    // A column of 10 units cannot hold even one character of 40. Each line must still take one, or
    // the wrapping would never get to the end of the text.
    QTest::newRow("column narrower than a character") << word500.left(30) << 10 << QStringList();
    QTest::newRow("long word among short ones") << "see " + word500 + " now" << 1000 << QStringList();
}

void tst_Printing::wrapping()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(QStringList, expected);

    const QStringList lines = TextWrap::fitColumn(text, memo(), column, measure);
    // An empty list normally means that no exact lines are given. For empty text it is the real
    // expectation, so that row is compared as well.
    if (!expected.isEmpty() || text.isEmpty()) {
        QCOMPARE(lines, expected);
        return;
    }
    // Joining without a separator must give back the text, spaces included. This holds only for
    // rows without line breaks, since those are dropped from the lines.
    QCOMPARE(lines.join(QString()), text);
    for (const QString& line : lines)
        QVERIFY2(measure(line) <= column || line.size() == 1, qPrintable(line));
}

void tst_Printing::linesAreTheBoxLines_data()
{
    QTest::addColumn<QString>("text");
    // Outer width of the box in pixels, with frame and document margin still to be taken off.
    QTest::addColumn<int>("width");
    QTest::newRow("sentence") << "Pick up the parcel at the post office before noon and bring the receipt home" << 350;
    QTest::newRow("narrow") << "Pick up the parcel at the post office before noon" << 90;
    QTest::newRow("long word") << "see " + QString(120, QLatin1Char('m')) + " then" << 200;
    // The blank line between the two paragraphs must come out as an empty line of its own.
    QTest::newRow("line breaks") << "first line\n\nthird line, which is a little longer than the box is wide" << 150;
}

void tst_Printing::linesAreTheBoxLines()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    // A real text box is the reference: its own layout says where the lines break, and boxLines
    // has to agree.
    QPlainTextEdit box;
    box.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    box.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A scroll bar would take width from the text and move the breaks, so both are switched off.
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.resize(width, 400);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setPlainText(text);
    QStringList shown;
    // Each paragraph is a block with its own layout, and line positions count from the start of
    // that block.
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            shown << b.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
    }
    QVERIFY(shown.size() > 1); // every case wraps
    // Frame and margin take space on both sides. With a frame of 1 and a margin of 4 the inset is
    // 10, so a box of 350 leaves 340 for text.
    const int inset = 2 * box.frameWidth() + 2 * qRound(box.document()->documentMargin());
    QCOMPARE(TextWrap::boxLines(text, box.font(), width - inset), shown);
}

void tst_Printing::noDefaultPrinterOffersPdf_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("question");
    QTest::addColumn<MsgButton>("answer");
    // Whether report.pdf is there beforehand; the next column says whether a surface is expected
    // back.
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("surface");

    const QString none = QStringLiteral("No printer is installed. Save the report as a PDF file instead?");
    const QString noDefault =
        QStringLiteral("No printer is set as the default printer. Save the report as a PDF file instead?");
    QTest::newRow("none installed, yes") << QStringList() << none << MsgButton::Yes << false << true;
    // A printer is installed but none is the default, so the question is worded differently.
    QTest::newRow("no default, yes") << QStringList{"Office"} << noDefault << MsgButton::Yes << false << true;
    QTest::newRow("no") << QStringList() << none << MsgButton::No << false << false;
    QTest::newRow("file exists, keep it") << QStringList() << none << MsgButton::Yes << true << false;
}

void tst_Printing::noDefaultPrinterOffersPdf()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, question);
    QFETCH(MsgButton, answer);
    QFETCH(bool, existing);
    QFETCH(bool, surface);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The first answer is for the PDF offer. The No after it is for the question about replacing a
    // file, which comes up only when report.pdf exists.
    m_services->answers = {answer, MsgButton::No};
    m_services->fileAnswers = {dir.filePath(QStringLiteral("report"))}; // ".pdf" is added

    // The empty QPrinterInfo stands for having no default printer.
    auto chosen = choosePrintSurface(*m_services, nullptr, QStringLiteral("Events"), QPrinterInfo(), installed);
    QCOMPARE(m_services->messages.first().text, question);
    QCOMPARE(bool(chosen), surface);
    // The file name is used up only after Yes; after No, the user must not be asked for one.
    QCOMPARE(m_services->fileAnswers.isEmpty(), answer == MsgButton::Yes);
    if (existing) {
        QVERIFY(m_services->lastMessage().endsWith(QStringLiteral("already exists. Replace it?")));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Declining the replacement must leave the old contents untouched.
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
}

void tst_Printing::pdfSurfaceWritesTheFile()
{
    QTemporaryDir dir;
    m_services->pdfPath = dir.filePath(QStringLiteral("out.pdf"));
    int width = 0;
    // A failed check in the callback leaves only the callback, so the page width is kept and
    // tested after printing.
    const bool sent = printDocument(nullptr, QStringLiteral("Events"), [&](PrintSurface& s) {
        width = s.pageWidth();
        s.setFontSize(12);
        QVERIFY(s.textHeight(QStringLiteral("W")) > 50); // 12 points at 600 an inch is 100
        s.drawText(25, 100, QStringLiteral("Hello"));
        s.newPage();
        s.setFillColor(QColor(0, 0, 128));
        s.frameRect(25, 100, 75, 150);
    });
    QVERIFY(sent);
    // At 600 units an inch, 4000 is about 6.7 inches, so a page measured in screen pixels would
    // fail here.
    QVERIFY(width > 4000);
    QFile pdf(m_services->pdfPath);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    // One message names the file it went to.
    QCOMPARE(m_services->messages.size(), 1);
    QCOMPARE(m_services->messages.first().icon, MsgIcon::Information);
    QCOMPARE(m_services->lastMessage(), QStringLiteral("The report was saved as %1.").arg(m_services->pdfPath));
}

void tst_Printing::printerErrorIsTold()
{
    m_services->printerError = QStringLiteral("The printer could not start the document.");
    bool drawn = false;
    QVERIFY(!printDocument(nullptr, QStringLiteral("Events"), [&](PrintSurface&) { drawn = true; }));
    // The error comes before any drawing, so the callback must not have run.
    QVERIFY(!drawn);
    QCOMPARE(m_services->messages.size(), 1);
    QCOMPARE(m_services->messages.first().icon, MsgIcon::Error);
    QVERIFY(m_services->lastMessage().contains(m_services->printerError));

    // A PDF file that cannot be written is told the same way.
    m_services->printerError.clear();
    // The printer error is cleared above, so this failure can come only from the path.
    m_services->pdfPath = QStringLiteral("/nonexistent-folder/out.pdf");
    QVERIFY(!printDocument(nullptr, QStringLiteral("Events"), [](PrintSurface&) {}));
    QCOMPARE(m_services->messages.size(), 2);
    QVERIFY(m_services->lastMessage().contains(QStringLiteral("could not be written")));

    m_services->cancelPrinting = true;
    QVERIFY(!printDocument(nullptr, QStringLiteral("Events"), [](PrintSurface&) {}));
    // Cancelling also returns false, but it is the user's own choice and adds no message: the
    // count stays at 2.
    QCOMPARE(m_services->messages.size(), 2);
}

// The report that does not fit leaves the earlier one whole, and the user is told why.
void tst_Printing::pdfOnAFullDisk()
{
    QTemporaryDir dir;
    m_services->pdfPath = dir.filePath(QStringLiteral("Events.pdf"));
    {
        // The inner scope closes the file, so the old report is on disk before printing starts.
        QFile old(m_services->pdfPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    // Starts as true, so only a false from printDocument can pass the check below.
    bool sent = true;
    {
        // The full disk lasts only for this scope and is over before the file is read back.
        FullDisk full(100);
        sent = printDocument(nullptr, QStringLiteral("Events"),
                             [](PrintSurface& s) { s.drawText(25, 100, QStringLiteral("Hello")); });
    }
    QVERIFY(!sent);
    QFile pdf(m_services->pdfPath);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QCOMPARE(pdf.readAll(), QByteArray("old report"));
    QCOMPARE(m_services->messages.size(), 1);
    QCOMPARE(m_services->messages.first().icon, MsgIcon::Error);
    QVERIFY2(m_services->lastMessage().contains(QStringLiteral("Events.pdf could not be written: the disk is full")),
             qPrintable(m_services->lastMessage()));
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Events.pdf"});
}

QTEST_MAIN(tst_Printing)
#include "tst_printing.moc"
