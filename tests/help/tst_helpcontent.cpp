#include "common/HelpFile.h"
#include "common/Settings.h"
#include "shell/Unt_main.h"
#include "support/ProgramWindows.h"
#include "support/TestHome.h"
#include "support/TestServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

// The shipped help file against the program: every keyword a window passes
// has its topic, every window and command it shows is explained, every
// link and picture leads somewhere, and the pictures can be made again.
class TestHelpContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_shipped = QStringLiteral(CHRONVALE_BUILD_SHIPPED);
        QString error;
        QVERIFY2(m_help.load(m_shipped + "/chronvale.hlp", &error), qPrintable(error));
        QString plain;
        for (const HelpFile::Topic& topic : m_help.topics()) {
            QTextDocument doc;
            doc.setHtml(topic.html);
            plain += topic.title + '\n' + topic.keywords.join('\n') + '\n' + doc.toPlainText() + '\n';
        }
        m_text = plain.simplified();
        QDirIterator it(QStringLiteral(CHRONVALE_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            m_sources.insert(QDir(CHRONVALE_SOURCE_DIR).relativeFilePath(file.fileName()), QString::fromUtf8(file.readAll()));
        }
        QVERIFY(m_sources.size() > 50);
    }

    void everyKeywordTheProgramPassesOpensItsTopic_data()
    {
        QTest::addColumn<QString>("keyword");
        static const QRegularExpression call(QString::fromUtf8("\\bShowHelp\\(\\s*([^;{]*?)\\s*\\);"));
        static const QRegularExpression literal(QString::fromUtf8("^(?:QStringLiteral\\()?\"([^\"]*)\"\\)?$"));
        int calls = 0;
        for (auto source = m_sources.cbegin(); source != m_sources.cend(); ++source) {
            auto matches = call.globalMatch(source.value());
            while (matches.hasNext()) {
                const QString argument = matches.next().captured(1);
                if (argument.startsWith("const ")) // the declaration
                    continue;
                // A keyword the scan cannot read could have no topic unnoticed.
                const auto keyword = literal.match(argument);
                QVERIFY2(keyword.hasMatch(), qPrintable(source.key() + ": ShowHelp(" + argument + ") is not a literal keyword"));
                QTest::addRow("%s %s", qPrintable(source.key()), qPrintable(keyword.captured(1))) << keyword.captured(1);
                ++calls;
            }
        }
        QVERIFY(calls >= 8);
    }

    void everyKeywordTheProgramPassesOpensItsTopic()
    {
        QFETCH(QString, keyword);
        // One topic opens at once; several would leave the user at the index.
        QCOMPARE(m_help.lookup(keyword).size(), 1);
    }

    void everyWindowAndCommandIsExplained_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("keyword");
        // Window captions are index keywords; menu items, buttons and check
        // boxes are named in a topic's text. All are read from the windows
        // themselves, as the user meets them.
        const QMap<QString, bool> captions = liveCaptions();
        for (auto caption = captions.cbegin(); caption != captions.cend(); ++caption)
            QTest::addRow("%s", qPrintable(caption.key())) << caption.key() << caption.value();
        QVERIFY(captions.size() > 40);
    }

    void everyWindowAndCommandIsExplained()
    {
        QFETCH(QString, caption);
        QFETCH(bool, keyword);
        if (keyword)
            QVERIFY2(!m_help.lookup(caption).isEmpty(), qPrintable("no topic for the window \"" + caption + "\""));
        else
            QVERIFY2(m_text.contains(caption, Qt::CaseInsensitive), qPrintable("\"" + caption + "\" is not explained"));
    }

    // The index is words a reader looks for: it starts with letters, and the
    // command-line options are found under one entry.
    void indexBeginsWithWords()
    {
        const QList<HelpFile::IndexEntry>& index = m_help.index();
        QVERIFY(!index.isEmpty());
        QVERIFY2(index.first().keyword.at(0).isLetter(), qPrintable(index.first().keyword));
        for (const HelpFile::IndexEntry& entry : index)
            QVERIFY2(!entry.keyword.startsWith("-"), qPrintable(entry.keyword));
        QCOMPARE(m_help.lookup("Command line, options").size(), 1);
    }

    void linksAndPicturesLeadSomewhere()
    {
        static const QRegularExpression link(QString::fromUtf8("href=\"topic:([^\"]+)\""));
        static const QRegularExpression picture(QString::fromUtf8("<img src=\"([^\"]+)\""));
        int pictures = 0;
        for (const HelpFile::Topic& topic : m_help.topics()) {
            auto links = link.globalMatch(topic.html);
            while (links.hasNext()) {
                const QString target = links.next().captured(1);
                QVERIFY2(!m_help.lookup(target).isEmpty(), qPrintable(topic.title + " links to " + target));
            }
            auto images = picture.globalMatch(topic.html);
            while (images.hasNext()) {
                const QString path = m_shipped + '/' + images.next().captured(1);
                QVERIFY2(!QImage(path).isNull(), qPrintable(topic.title + " shows " + path));
                ++pictures;
            }
        }
        QVERIFY(pictures >= 10);
    }

    void picturesAreMadeFromTheWindows()
    {
        TestHome home;
        QTemporaryDir out;
        QProcess make;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        make.setProcessEnvironment(env);
        make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        make.start(CHRONVALE_HELP_PICTURES, {out.path()});
        QVERIFY(make.waitForFinished(120000));
        QCOMPARE(make.exitCode(), 0);
        // What the script makes is what the help shows.
        const QStringList made = QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
        const QStringList shipped = QDir(m_shipped + "/Help Pictures").entryList({"*.png"}, QDir::Files, QDir::Name);
        QCOMPARE(made, shipped);
        for (const QString& name : made)
            QVERIFY2(QImage(out.filePath(name)).width() > 100, qPrintable(name));
    }

private:
    // Every window's caption (true) and the captions of its named menus,
    // menu items, buttons and check boxes (false); the tray menu and the
    // stand-in shown where there is no tray count as windows too.
    static QMap<QString, bool> liveCaptions()
    {
        TestHome home;
        TestServices::install();
        WriteSetting("Preferences", "Open Calendar", "No");
        TClass_Chronvale::setTrayAvailableProbe([] { return false; });
        QMap<QString, bool> captions;
        auto add = [&captions](QString caption, bool keyword) {
            caption.remove('&');
            if (caption.endsWith("..."))
                caption.chop(3);
            if (!caption.isEmpty() && !captions.contains(caption))
                captions.insert(caption, keyword);
        };
        // Qt's own parts (a calendar's month menu, say) are not the program's.
        auto ours = [](const QObject* o) {
            return !o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_"));
        };
        auto gather = [&](QWidget* window) {
            add(window->windowTitle(), true);
            for (QWidget* inner : window->findChildren<QWidget*>()) {
                if (inner->isWindow() && ours(inner) && !qobject_cast<QMenu*>(inner))
                    add(inner->windowTitle(), true);
            }
            for (QMenu* menu : window->findChildren<QMenu*>()) {
                if (ours(menu))
                    add(menu->title(), false);
            }
            for (QAction* action : window->findChildren<QAction*>()) {
                // A hidden item is never met.
                if (ours(action) && !action->isSeparator() && action->isVisible())
                    add(action->text(), false);
            }
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                if (ours(button) && (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button)))
                    add(button->text(), false);
            }
        };
        for (const auto& [name, make] : ProgramWindows::all()) {
            std::unique_ptr<QWidget> window(make());
            gather(window.get());
        }
        {
            TClass_Chronvale main;
            gather(main.popupMenu());
            if (main.trayStandIn())
                gather(main.trayStandIn());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TClass_Chronvale::setTrayAvailableProbe({});
        AppServices::setInstance({});
        return captions;
    }

    HelpFile m_help;
    QString m_shipped;
    QString m_text;
    QMap<QString, QString> m_sources;
};

QTEST_MAIN(TestHelpContent)
#include "tst_helpcontent.moc"
