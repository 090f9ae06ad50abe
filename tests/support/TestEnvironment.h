#pragma once

#include "support/TestHome.h"
#include "support/TestServices.h"

#include <QDateTime>

#include <memory>
#include <optional>

// Everything one test runs in: a fresh home (CHRONVALE_HOME), scripted
// desktop services and a pinned clock. Hold one per test, made in init() and
// reset in cleanup(). Going away restores the real services and clock, removes
// the home and then fails the test if a question came with no answer queued,
// so that the next test starts clean either way.
class TestEnvironment
{
public:
    // Tuesday 14 January 2003, 10:00: the day most tests are set on.
    static QDateTime defaultNow();

    explicit TestEnvironment(const QDateTime& now = defaultNow());
    // With services of the test's own kind.
    explicit TestEnvironment(std::unique_ptr<TestServices> services, const QDateTime& now = defaultNow());
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    TestHome& home() { return *m_home; }
    QString path() const { return m_home->path(); }
    TestServices& services() const { return *m_services; }

    // The clock stays where it is put until it is moved.
    QDateTime now() const { return m_now; }
    void setNow(const QDateTime& now) { m_now = now; }
    void setToday(const QDate& date) { m_now = QDateTime(date, QTime(10, 0)); }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    std::optional<TestHome> m_home;
    TestServices* m_services;
    QDateTime m_now;
};
