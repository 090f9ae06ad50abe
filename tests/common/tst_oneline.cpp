/*
 * Checks that a text is joined into one line, with a blank for each line break and tabs kept or
 * turned into blanks.
 */
#include "common/TextWrap.h"

#include <QtTest>

// Lets the data table carry this enum as a column.
Q_DECLARE_METATYPE(TextWrap::Tabs)

class TestOneLine : public QObject
{
    Q_OBJECT

private slots:
    void oneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextWrap::Tabs>("tabs");
        QTest::addColumn<QString>("expected");
        const auto keep = TextWrap::Tabs::Keep;
        const auto blanks = TextWrap::Tabs::AsBlanks;
        QTest::newRow("plain") << "Buy stamps" << keep << "Buy stamps";
        QTest::newRow("CR LF is one blank") << "a\r\nb" << keep << "a b";
        QTest::newRow("lone LF and CR") << "a\nb\rc" << keep << "a b c";
        // Only CR followed by LF counts as one break.
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << keep << "a  b";
        // A break at the end becomes a blank too; nothing is trimmed.
        QTest::newRow("tab kept") << "a\tb\r\n" << keep << "a\tb ";
        QTest::newRow("tab as a blank") << "a\tb\r\nc" << blanks << "a b c";
        QTest::newRow("empty") << "" << blanks << "";
    }
    void oneLine()
    {
        QFETCH(QString, text);
        QFETCH(TextWrap::Tabs, tabs);
        QFETCH(QString, expected);
        QCOMPARE(TextWrap::oneLine(text, tabs), expected);
    }
};

QTEST_APPLESS_MAIN(TestOneLine)
#include "tst_oneline.moc"
