#include "support/TestEnvironment.h"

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
    : m_services(services.get())
{
    m_home.emplace();
    AppServices::setInstance(std::move(services));
    m_clock.emplace(now);
}

TestServices& TestEnvironment::replaceServices(std::unique_ptr<TestServices> services)
{
    m_services = services.get();
    AppServices::setInstance(std::move(services));
    return *m_services;
}

TestEnvironment::~TestEnvironment()
{
    const int unexpectedQuestions = m_services->unexpectedQuestions;
    AppServices::setInstance({});
    m_clock.reset();
    m_home.reset();
    QCOMPARE(unexpectedQuestions, 0);
}
