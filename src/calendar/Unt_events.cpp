#include "calendar/Unt_events.h"

Tfrm_Events* frm_Events = nullptr;

Tfrm_Events::Tfrm_Events(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frm_Events"));
    setWindowTitle(QStringLiteral("Events Calendar"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(600, 450);
}

Tfrm_Events::~Tfrm_Events()
{
    if (frm_Events == this)
        frm_Events = nullptr;
}
