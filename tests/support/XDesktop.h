#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A private X server (Xvfb on a display it picks) with one desktop program on
// it, a tray host or a window manager, for the life of a test process. Start
// it before the application object, then run the test on the xcb platform.
class XDesktop
{
public:
    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Starts Xvfb with a screen of that size and the program (argv[0] looked
    // up on PATH; none for the X server alone), points DISPLAY at the server
    // and leaves the desktop bus out. False with skipReason() set when either
    // cannot run here.
    bool start(const QStringList& program, const QSize& screen = QSize(1024, 768));
    const QString& skipReason() const { return m_skipReason; }

    // Continuous integration sets CI=true: there a missing desktop fails the
    // test instead of skipping it.
    static bool mustRun();

private:
    pid_t m_server = 0;
    pid_t m_program = 0;
    QString m_skipReason;
};
