// Sync accounts, the interval and the last round as the settings store keeps them.
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "sync/SyncAccount.h"

#include <QtTest>

#include <optional>

namespace {

// Leaves the id empty, so SyncAccounts::save() has to choose one unless the test sets it
// afterwards. The calendar's name goes into both the href and the name: "Work" gives
// "/alice/Work/" and "Work".
SyncAccount sample(const QString& calendar)
{
    SyncAccount account;
    account.server = QUrl(QStringLiteral("https://dav.example.org/caldav/"));
    account.user = QStringLiteral("alice");
    account.calendarHref = QStringLiteral("/alice/%1/").arg(calendar);
    account.calendarName = calendar;
    account.calendarColor = QStringLiteral("#3a7bd5");
    account.allowUnencrypted = true;
    account.syncHolidays = false;
    account.trustedCertificate = QStringLiteral("ab12cd34");
    return account;
}

// Compares the id too, so a caller must put the id that save() returned into its own copy first.
// The fields are named one by one: a field added to SyncAccount has to be added here, or its loss
// in the store would go unnoticed.
bool same(const SyncAccount& a, const SyncAccount& b)
{
    return a.id == b.id && a.server == b.server && a.user == b.user && a.calendarHref == b.calendarHref
        && a.calendarName == b.calendarName && a.calendarColor == b.calendarColor
        && a.allowUnencrypted == b.allowUnencrypted && a.syncHolidays == b.syncHolidays
        && a.trustedCertificate == b.trustedCertificate;
}

// Ends in a backslash so that an id can be appended directly, as in "Sync\Accounts\1".
// ReadSetting() takes this path as it stands, while SettingsStore::openKey() gets kStoreRoot in
// front of it.
const QString kAccounts = QStringLiteral("Sync\\Accounts\\");

} // namespace

// Each test writes through SyncAccounts or WriteSetting() and reads back by the other way or after
// a reopen, so a mistake shared by saving and loading still shows.
class TestSyncAccount : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row as well, so each row of interval() also starts with an
    // environment of its own.
    void init() { m_env.emplace(); }
    void cleanup() { m_env.reset(); }

    void accountsRoundTrip()
    {
        // The ids "1" and "2" expected below depend on a store with no accounts.
        QVERIFY(SyncAccounts::all().isEmpty());
        SyncAccount work = sample(QStringLiteral("Work"));
        SyncAccount home = sample(QStringLiteral("Home"));
        // The second account turns both flags around and empties two texts, so the round trip
        // covers Yes and No for each flag as well as fields without a value.
        home.allowUnencrypted = false;
        home.syncHolidays = true;
        home.calendarColor.clear();
        home.trustedCertificate.clear();
        // The returned id is kept in the struct, which makes the later save of the same variable
        // replace this account instead of adding one.
        work.id = SyncAccounts::save(work);
        home.id = SyncAccounts::save(home);
        QCOMPARE(work.id, QStringLiteral("1"));
        QCOMPARE(home.id, QStringLiteral("2"));

        // As a restarted program reads them.
        m_env->home().reopenStore();
        const QList<SyncAccount> all = SyncAccounts::all();
        QCOMPARE(all.size(), 2);
        QVERIFY(same(all[0], work));
        QVERIFY(same(all[1], home));
        QVERIFY(same(*SyncAccounts::find(QStringLiteral("2")), home));
        QVERIFY(!SyncAccounts::find(QStringLiteral("3")));
        // An empty id must find nothing, since an account that was never saved has one.
        QVERIFY(!SyncAccounts::find(QString()));

        // The layout other processes and copies read.
        QCOMPARE(ReadSetting(kAccounts + "1", "Server"), QStringLiteral("https://dav.example.org/caldav/"));
        QCOMPARE(ReadSetting(kAccounts + "1", "Calendar"), QStringLiteral("/alice/Work/"));
        QCOMPARE(ReadSetting(kAccounts + "1", "Allow Unencrypted"), QStringLiteral("Yes"));
        QCOMPARE(ReadSetting(kAccounts + "2", "Sync Holidays"), QStringLiteral("Yes"));
        // QCOMPARE treats a null and an empty QString as equal, so this holds whether the store
        // keeps an empty text or no value at all.
        QCOMPARE(ReadSetting(kAccounts + "2", "Calendar Color"), QString());

        // Saving under an id replaces that account and no other.
        work.calendarName = QStringLiteral("Work (renamed)");
        work.trustedCertificate.clear();
        QCOMPARE(SyncAccounts::save(work), QStringLiteral("1"));
        QVERIFY(same(*SyncAccounts::find(QStringLiteral("1")), work));
        // A cleared field has to overwrite the old "ab12cd34"; if save() skipped empty fields, the
        // old certificate would stay in force.
        QCOMPARE(ReadSetting(kAccounts + "1", "Trusted Certificate"), QString());
        QCOMPARE(SyncAccounts::all().size(), 2);
        // Replacing account 1 used up no number, so the next one follows 2.
        QCOMPARE(SyncAccounts::newId(), QStringLiteral("3"));
    }

    void accountsInNumberOrder()
    {
        // Neither the order of saving (10, 2, 1) nor the order as text (1, 10, 2) matches the
        // order as numbers, so only a numeric sort passes.
        for (const char* id : {"10", "2", "1"}) {
            SyncAccount account = sample(QStringLiteral("c") + id);
            account.id = QString::fromLatin1(id);
            // An id that is already set is kept, even when no account exists under it yet.
            QCOMPARE(SyncAccounts::save(account), account.id);
        }
        QStringList ids;
        for (const SyncAccount& account : SyncAccounts::all())
            ids << account.id;
        QCOMPARE(ids, (QStringList{"1", "2", "10"}));
        // Counted from the highest id, 10 + 1, and not from the number of accounts, which would
        // give 4 and in time run into an id in use.
        QCOMPARE(SyncAccounts::newId(), QStringLiteral("11"));
    }

    void removeTakesItsStatusAlong()
    {
        const QString one = SyncAccounts::save(sample(QStringLiteral("Work")));
        const QString two = SyncAccounts::save(sample(QStringLiteral("Home")));
        const QString status = QStringLiteral("Sync\\Status\\");
        // The first account gets a value directly under its status key and another one level
        // deeper, so removing it has to take the whole tree.
        QVERIFY(WriteSetting(status + one, "Token", "t-1"));
        QVERIFY(WriteSetting(status + one + "\\0beec7b5ea3f0fdbc95d0dd47f3c5bc275da8a33", "UID", "uid-1"));
        QVERIFY(WriteSetting(status + two + "\\62cdb7020ff920e5aa642c3d4066950dd1f01f4d", "UID", "uid-2"));
        QVERIFY(SyncAccounts::setLastRound(one, {QStringLiteral("2003-01-14T10:00:00"), QStringLiteral("ok"), {}}));

        QVERIFY(SyncAccounts::remove(one));
        QVERIFY(!SyncAccounts::find(one));
        SettingsStore& store = SettingsStore::instance();
        // Asks for the keys themselves and not for a value in them: an emptied key left behind
        // would fail here.
        QVERIFY(!store.openKey(kStoreRoot + kAccounts + one, false).isValid());
        QVERIFY(!store.openKey(kStoreRoot + status + one, false).isValid());
        // The other account and its status stay whole.
        QVERIFY(SyncAccounts::find(two));
        QCOMPARE(ReadSetting(status + two + "\\62cdb7020ff920e5aa642c3d4066950dd1f01f4d", "UID"),
                 QStringLiteral("uid-2"));
        // Removing what is not there is no failure.
        QVERIFY(SyncAccounts::remove(one));
    }

    void interval_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("minutes");
        // Empty, unreadable and negative values all fall back to 15 minutes. Zero does not,
        // because it is a valid setting that turns the timer off.
        QTest::newRow("never set") << QString() << 15;
        QTest::newRow("set") << "30" << 30;
        QTest::newRow("timer off") << "0" << 0;
        QTest::newRow("not a number") << "soon" << 15;
        QTest::newRow("negative") << "-5" << 15;
    }
    void interval()
    {
        QFETCH(QString, stored);
        QFETCH(int, minutes);
        QVERIFY(WriteSetting("Sync", "Interval", stored));
        QCOMPARE(SyncAccounts::intervalMinutes(), minutes);
    }

    void intervalWritten()
    {
        QVERIFY(SyncAccounts::setIntervalMinutes(60));
        QCOMPARE(ReadSetting("Sync", "Interval"), QStringLiteral("60"));
        // A negative interval is refused when written and leaves the stored 60 alone, whereas a
        // negative value already in the store reads as 15.
        QVERIFY(!SyncAccounts::setIntervalMinutes(-1));
        QCOMPARE(SyncAccounts::intervalMinutes(), 60);
    }

    void lastRound()
    {
        const QString id = SyncAccounts::save(sample(QStringLiteral("Work")));
        // An account without a round yet gives empty fields, not an error.
        QCOMPARE(SyncAccounts::lastRound(id).finishedAt, QString());
        QVERIFY(SyncAccounts::setLastRound(
            id,
            {QStringLiteral("2003-01-14T10:00:00"), QStringLiteral("2 new"), QStringLiteral("the server said 500")}));
        SyncAccounts::LastRound round = SyncAccounts::lastRound(id);
        QCOMPARE(round.finishedAt, QStringLiteral("2003-01-14T10:00:00"));
        QCOMPARE(round.summary, QStringLiteral("2 new"));
        QCOMPARE(round.error, QStringLiteral("the server said 500"));
        // A good round clears the error.
        QVERIFY(SyncAccounts::setLastRound(id, {QStringLiteral("2003-01-14T10:15:00"), QStringLiteral("nothing"), {}}));
        QCOMPARE(SyncAccounts::lastRound(id).error, QString());
        // Saving the account's settings keeps what the round left.
        QCOMPARE(SyncAccounts::save(*SyncAccounts::find(id)), id);
        QCOMPARE(SyncAccounts::lastRound(id).summary, QStringLiteral("nothing"));

        // A round that ends after its account was removed brings nothing back.
        QVERIFY(SyncAccounts::remove(id));
        // The false return tells the caller that the account is gone. Writing anyway could create
        // its key anew, and all() would then list an account without settings.
        QVERIFY(!SyncAccounts::setLastRound(id, {QStringLiteral("2003-01-14T10:30:00"), QStringLiteral("x"), {}}));
        QVERIFY(SyncAccounts::all().isEmpty());
    }

private:
    std::optional<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestSyncAccount)
#include "tst_syncaccount.moc"
