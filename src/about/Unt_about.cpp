/*
 * Builds a small fixed-size dialog entirely in code: the constructor makes the widgets, nests the
 * layouts and wires the two buttons, and each show by the program centres the window on its
 * screen. ShowAboutBox is the way in: it creates the dialog on the heap and blocks in exec() until
 * the user closes it. The Help button opens the help and leaves the box open.
 */
#include "about/Unt_about.h"

#include "version.h"
#include "widgets/Unt_common.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

Tfrm_About::Tfrm_About(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_About"));
    setWindowTitle(QStringLiteral("About Chronvale"));
    // The dialog deletes itself when it is closed, so it must be created with new, and its pointer
    // must not be used once exec() has returned.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Modal to its own window only: the help it opens, the tray and the
    // other windows keep taking input.
    setWindowModality(Qt::WindowModal);

    img_Icon = new QLabel(this);
    img_Icon->setObjectName(QStringLiteral("img_Icon"));
    img_Icon->setTextFormat(Qt::PlainText);
    img_Icon->setPixmap(QIcon(QStringLiteral(":/icons/chronvale.png")).pixmap(64, 64));

    lbl_Name = new QLabel(QStringLiteral("Chronvale"), this);
    lbl_Name->setObjectName(QStringLiteral("lbl_Name"));
    lbl_Name->setTextFormat(Qt::PlainText);
    QFont big = lbl_Name->font();
    // The size is relative to the font the label already has, so it follows the desktop's
    // settings: 10 points become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lbl_Name->setFont(big);

    lbl_Version = new QLabel(QStringLiteral("Version %1").arg(QStringLiteral(CHRONVALE_VERSION)), this);
    lbl_Version->setObjectName(QStringLiteral("lbl_Version"));
    lbl_Version->setTextFormat(Qt::PlainText);
    lbl_Version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btn_Help = new QPushButton(QStringLiteral("Help"), this);
    btn_Help->setObjectName(QStringLiteral("btn_Help"));
    btn_Close = new QPushButton(QStringLiteral("Close"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setDefault(true);

    auto* text = new QVBoxLayout;
    text->addWidget(lbl_Name);
    text->addWidget(lbl_Version);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(img_Icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Help);
    buttons->addWidget(btn_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // The window always takes the size the layout asks for, so a larger font or longer text widens
    // the box and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_Help, &QPushButton::clicked, this, &Tfrm_About::btn_HelpClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_About::btn_CloseClick);
}

void Tfrm_About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Centring then would undo a move the user had made.
    if (event->spontaneous())
        return;
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        // The frame includes the title bar and move() also places the frame, so the whole window
        // is centred, within the area that panels leave free.
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void Tfrm_About::btn_HelpClick()
{
    ShowHelp(QStringLiteral("Contents"));
}

void Tfrm_About::btn_CloseClick()
{
    close();
}

void ShowAboutBox(QWidget* parent)
{
    auto* box = new Tfrm_About(parent);
    box->exec();
}
