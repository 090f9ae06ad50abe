#include "calendar/Unt_newevent.h"

Tfrm_NewEvent* frm_NewEvent = nullptr;

Tfrm_NewEvent::Tfrm_NewEvent(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_NewEvent"));
    setAttribute(Qt::WA_DeleteOnClose);
}

void Tfrm_NewEvent::runForNewEvent(QWidget* owner, const QDateTime&)
{
    auto* dlg = new Tfrm_NewEvent(owner);
    frm_NewEvent = dlg;
    dlg->exec();
}
