#include "about/Unt_about.h"
#include "support/TestHome.h"
#include "support/TestServices.h"
#include "version.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_services = TestServices::install();
        QFile help(m_home->path() + "/chronvale.hlp");
        QVERIFY(help.open(QIODevice::WriteOnly));
    }

    void cleanup()
    {
        AppServices::setInstance({});
        m_home.reset();
    }

    void showsNameAndVersionModally()
    {
        QWidget owner;
        QString caption, name, version;
        bool modal = false;
        QPointer<Tfrm_About> box;
        QTimer::singleShot(0, [&] {
            box = qobject_cast<Tfrm_About*>(QApplication::activeModalWidget());
            if (!box)
                return;
            modal = box->isModal();
            caption = box->windowTitle();
            name = box->findChild<QLabel*>("lbl_Name")->text();
            version = box->findChild<QLabel*>("lbl_Version")->text();
            QTest::mouseClick(box->findChild<QPushButton*>("btn_Close"), Qt::LeftButton);
        });
        ShowAboutBox(&owner);
        QVERIFY(modal);
        QCOMPARE(caption, QString("About Chronvale"));
        QCOMPARE(name, QString("Chronvale"));
        QVERIFY(version.contains(CHRONVALE_VERSION));
        QTRY_VERIFY(!box); // frees itself once closed
    }

    void helpOpensContentsAndKeepsTheBox()
    {
        QWidget owner;
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            auto* box = QApplication::activeModalWidget();
            if (!box)
                return;
            QTest::mouseClick(box->findChild<QPushButton*>("btn_Help"), Qt::LeftButton);
            stillOpen = box->isVisible();
            box->close();
        });
        ShowAboutBox(&owner);
        QVERIFY(stillOpen);
        QCOMPARE(m_services->helpKeywords, QStringList{"Contents"});
    }

private:
    std::unique_ptr<TestHome> m_home;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
