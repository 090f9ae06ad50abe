#include "support/TestEnvironment.h"

#include "common/DesktopNotifier.h"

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
    // Alarms stay off the desktop of whoever runs the tests.
    DesktopNotifier::setInstance(DesktopNotifier::withoutServer());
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
    // A test that put other services in (the real ones, say) left none of
    // ours to ask about.
    const bool ours = &AppServices::instance() == m_services;
    const int unexpectedQuestions = ours ? m_services->unexpectedQuestions : 0;
    AppServices::setInstance({});
    DesktopNotifier::setInstance({});
    m_clock.reset();
    m_home.reset();
    QCOMPARE(unexpectedQuestions, 0);
}
