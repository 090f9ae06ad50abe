/*
 * Parses a small help text kept in the test, some malformed ones and the shipped help file, and
 * checks the topics, the keyword lookup and the index. Lookup wants a whole keyword and returns
 * topic numbers, while the index position also accepts a prefix and falls back to a neighbouring
 * entry. Each test parses into a HelpFile of its own, so no state passes between them.
 */
#include "common/HelpFile.h"

#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

namespace {
// Semicolons separate keywords, while a comma belongs to the keyword and narrows it. "Preferences"
// occurs in two topics with different case, and "Calendar" begins several entries, so that
// matching and sorting have something to get wrong.
const QByteArray kHelp = R"(# A comment before the first topic
@topic Welcome
@keywords Contents
<p>Hello.</p>

@topic Calendar Preferences
@keywords Calendar, Preferences; Preferences;  Colours
<p>Colours.</p>
@topic Program Preferences
@keywords preferences; Start-up
<p>Start-up.</p>
@topic Calendar
@keywords Calendar colours
<p>Month.</p>
)";

// The numbers are positions in the topics of this same help object. Titles make a failed
// comparison readable.
QStringList titles(const HelpFile& help, const QList<int>& topics)
{
    QStringList out;
    for (int t : topics)
        out << help.topics()[t].title;
    return out;
}
} // namespace

class TestHelpFile : public QObject
{
    Q_OBJECT

private slots:
    void parsesTopics()
    {
        HelpFile help;
        QVERIFY(help.parse(kHelp));
        QCOMPARE(help.topics().size(), 4);
        QCOMPARE(help.topics()[0].title, QString("Welcome"));
        // The blank line before the next topic is not part of the body.
        QCOMPARE(help.topics()[0].html, QString("<p>Hello.</p>"));
        // The parentheses keep the commas in the braces from splitting the arguments of the
        // QCOMPARE macro.
        QCOMPARE(help.topics()[1].keywords, (QStringList{"Calendar, Preferences", "Preferences", "Colours"}));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("exact") << "Contents" << QStringList{"Welcome"};
        QTest::newRow("any case") << "CONTENTS" << QStringList{"Welcome"};
        // No keywords line contains this text; it is found through the topic's title.
        QTest::newRow("title is a keyword") << "program preferences" << QStringList{"Program Preferences"};
        QTest::newRow("comma without blank") << "Calendar,Preferences" << QStringList{"Calendar Preferences"};
        QTest::newRow("extra blanks") << "  calendar ,  preferences " << QStringList{"Calendar Preferences"};
        // One topic spells it with a capital and the other without. Both are found, in the order
        // of the file.
        QTest::newRow("several topics") << "Preferences" << QStringList{"Calendar Preferences", "Program Preferences"};
        QTest::newRow("prefix is no match") << "Cont" << QStringList{};
        QTest::newRow("unknown") << "Holiday Editor" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void lookup()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, expected);
        HelpFile help;
        QVERIFY(help.parse(kHelp));
        QCOMPARE(titles(help, help.lookup(keyword)), expected);
    }

    void indexOrderAndPosition_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("entry");
        QTest::newRow("exact") << "Colours" << "Colours";
        QTest::newRow("prefix") << "pref" << "Preferences";
        // No entry starts with D, so the next one in order is chosen, which follows "Contents".
        QTest::newRow("between") << "D" << "Preferences";
        // Beyond the end the position stays on the last entry, so it can still be used as an
        // index.
        QTest::newRow("after everything") << "Zebra" << "Welcome";
        QTest::newRow("narrower keyword") << "Calendar,Preferences" << "Calendar, Preferences";
    }
    void indexOrderAndPosition()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, entry);
        HelpFile help;
        QVERIFY(help.parse(kHelp));
        QStringList keywords;
        // The eleven rows are the four titles plus the seven listed keywords. Sorting ignores
        // case, which puts "Calendar colours" before "Calendar Preferences".
        for (const auto& e : help.index())
            keywords << e.keyword;
        // A narrower keyword follows its broader one; one row per topic of a keyword.
        QCOMPARE(keywords, (QStringList{"Calendar", "Calendar, Preferences", "Calendar colours", "Calendar Preferences",
                                        "Colours", "Contents", "Preferences", "preferences", "Program Preferences",
                                        "Start-up", "Welcome"}));
        QCOMPARE(help.index()[help.indexPosition(keyword)].keyword, entry);
    }

    void oddFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("topics");
        QTest::newRow("empty") << QByteArray() << 0;
        // Nothing before the first topic line is kept, not even a keywords line.
        QTest::newRow("no topic line") << QByteArray("<p>just html</p>\n@keywords lost") << 0;
        // The marker must be a whole word, so a longer word starting with it opens no topic.
        QTest::newRow("not a topic line") << QByteArray("@topical x\n") << 0;
        QTest::newRow("untitled topic") << QByteArray("@topic\nbody") << 1;
        QTest::newRow("CRLF and no final newline") << QByteArray("@topic A\r\n@keywords B\r\nbody") << 1;
        // The length is given because the leading zero byte would otherwise end the string at
        // once. The marker is not at the start of its line, so it opens no topic.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe@topic X\n\x01", 13) << 0;
    }
    void oddFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, topics);
        HelpFile help;
        QString error;
        // Parsing succeeds exactly when at least one topic was found, and an error text is set
        // exactly when it fails.
        QCOMPARE(help.parse(text, &error), topics > 0);
        QCOMPARE(help.topics().size(), topics);
        QCOMPARE(error.isEmpty(), topics > 0);
    }

    void crlfFileReadsLikeUnix()
    {
        HelpFile help;
        QVERIFY(help.parse("@topic A\r\n@keywords B; C\r\n<p>x</p>\r\n"));
        // A carriage return left behind would show up at the end of "C".
        QCOMPARE(help.topics()[0].keywords, (QStringList{"B", "C"}));
        QCOMPARE(help.topics()[0].html, QString("<p>x</p>"));
    }

    void shippedFileAnswersEveryKeywordOfTheProgram_data()
    {
        QTest::addColumn<QString>("keyword");
        for (const char* k : {"Contents", "Adding Events", "Alarm Manager", "Holiday Editor", "Calendar,Preferences"})
            QTest::newRow(k) << QString(k);
    }
    void shippedFileAnswersEveryKeywordOfTheProgram()
    {
        QFETCH(QString, keyword);
        HelpFile help;
        QString error;
        QVERIFY2(help.load(QStringLiteral(CHRONVALE_BUILD_SHIPPED "/chronvale.hlp"), &error),
                 qPrintable(error));
        // Exactly one topic: none would leave the keyword unanswered and two would make it
        // ambiguous.
        QCOMPARE(help.lookup(keyword).size(), 1);
    }

    void shippedLinksLeadSomewhere()
    {
        HelpFile help;
        QVERIFY(help.load(QStringLiteral(CHRONVALE_BUILD_SHIPPED "/chronvale.hlp")));
        const QRegularExpression link(QStringLiteral("href=\"(topic:[^\"]+)\""));
        int links = 0;
        for (const auto& t : help.topics()) {
            // The loop header counts the links, for the check at the end.
            for (auto it = link.globalMatch(t.html); it.hasNext(); ++links) {
                // Taking the path undoes percent encoding, so topic:Adding%20Events is looked up
                // as "Adding Events".
                const QString keyword = QUrl(it.next().captured(1)).path(); // as the viewer reads it
                QVERIFY2(!help.lookup(keyword).isEmpty(), qPrintable(t.title + ": " + keyword));
            }
        }
        // Without this the test would pass if the pattern matched no link at all.
        QVERIFY(links > 0);
    }
};

QTEST_GUILESS_MAIN(TestHelpFile)
#include "tst_helpfile.moc"
