#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace fixtures {

// Runs act on the modal dialog of type T once its loop runs; act must close it.
template <typename T>
void whenModal(std::function<void(T*)> act, int tries = 50)
{
    QTimer::singleShot(tries == 50 ? 0 : 20, [act, tries] {
        if (T* dlg = qobject_cast<T*>(QApplication::activeModalWidget()))
            act(dlg);
        else if (tries > 0)
            whenModal<T>(act, tries - 1);
    });
}

} // namespace fixtures
