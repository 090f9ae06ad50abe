#pragma once

#include "support/PinnedClock.h"
#include "support/TestHome.h"
#include "support/TestServices.h"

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
    // Puts other services in mid-test; the check at the end reads these.
    TestServices& replaceServices(std::unique_ptr<TestServices> services);

    // The clock stays where it is put until it is moved (see PinnedClock).
    PinnedClock& clock() { return *m_clock; }
    QDateTime now() const { return m_clock->now(); }
    void setNow(const QDateTime& now) { m_clock->setNow(now); }
    void setToday(const QDate& date) { m_clock->setToday(date); }
    void advance(qint64 seconds) { m_clock->advance(seconds); }
    void advanceMs(qint64 ms) { m_clock->advanceMs(ms); }

private:
    std::optional<TestHome> m_home;
    TestServices* m_services;
    std::optional<PinnedClock> m_clock;
};
