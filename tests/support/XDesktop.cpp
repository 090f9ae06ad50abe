/*
 * Starts an X server, waits until it reports its display number, points this process's environment
 * at it and only then starts the optional desktop program, which inherits that environment. The
 * destructor stops whatever did start, also after a failed start.
 */
#include "support/XDesktop.h"

#include <QByteArray>
#include <QStandardPaths>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

pid_t spawn(const QList<QByteArray>& args)
{
    // These pointers borrow the bytes held by args, which must outlive the call; the closing null
    // marks the end of the list.
    QList<char*> argv;
    for (const QByteArray& a : args)
        argv << const_cast<char*>(a.constData());
    argv << nullptr;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

void stop(pid_t pid)
{
    // Zero stands for "not started". It must not reach kill(), where it would signal the whole
    // process group of the test.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

bool onPath(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

XDesktop::~XDesktop()
{
    // The program goes first, as it is a client of the server.
    stop(m_program);
    stop(m_server);
}

bool XDesktop::mustRun()
{
    return qgetenv("CI") == "true";
}

bool XDesktop::start(const QStringList& program, const QSize& screen)
{
    if (!onPath(QStringLiteral("Xvfb")) || (!program.isEmpty() && !onPath(program.first()))) {
        m_skipReason = QStringLiteral("needs Xvfb") + (program.isEmpty() ? QString() : " and " + program.first());
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        m_skipReason = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    // Xvfb picks a free display and writes its number to the pipe.
    const QByteArray size = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + "x24";
    // The child inherits the pipe's write end under the same number. Closing our copy afterwards
    // lets the read below see the end of the pipe if Xvfb exits early.
    m_server = spawn({"Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0", size, "-nolisten", "tcp"});
    ::close(fds[1]);
    QByteArray display;
    pollfd p = {fds[0], POLLIN, 0};
    char c = 0;
    // Reads up to the newline, giving up after 10 seconds without a byte; "99" and a newline make
    // DISPLAY ":99".
    while (m_server && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    ::close(fds[0]);
    if (display.isEmpty()) {
        m_skipReason = QStringLiteral("Xvfb did not start");
        return false;
    }
    qputenv("DISPLAY", ":" + display);
    // No desktop bus: a tray icon takes the X11 tray protocol.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (program.isEmpty())
        return true;
    QList<QByteArray> args;
    for (const QString& a : program)
        args << a.toLocal8Bit();
    m_program = spawn(args);
    if (!m_program)
        m_skipReason = program.first() + QStringLiteral(" did not start");
    return m_program != 0;
}
