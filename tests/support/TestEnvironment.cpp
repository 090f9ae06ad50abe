#include "support/TestEnvironment.h"

#include "common/Clock.h"

#include <QtTest>

QDateTime TestEnvironment::defaultNow()
{
    return QDateTime(QDate(2003, 1, 14), QTime(10, 0));
}

TestEnvironment::TestEnvironment(const QDateTime& now)
    : TestEnvironment(std::make_unique<TestServices>(), now)
{
}

TestEnvironment::TestEnvironment(std::unique_ptr<TestServices> services, const QDateTime& now)
    : m_services(services.get()), m_now(now)
{
    m_home.emplace();
    AppServices::setInstance(std::move(services));
    Clock::setSource([this] { return m_now; });
}

TestEnvironment::~TestEnvironment()
{
    const int unexpectedQuestions = m_services->unexpectedQuestions;
    AppServices::setInstance({});
    Clock::setSource({});
    m_home.reset();
    QCOMPARE(unexpectedQuestions, 0);
}
