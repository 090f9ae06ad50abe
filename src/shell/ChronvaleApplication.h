#pragma once

#include <QApplication>

// The program's application object. An exception that no handler caught
// stops at the event loop's door: the user sees the standard error box and
// the program goes on with the next event.
class ChronvaleApplication : public QApplication
{
public:
    ChronvaleApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
