/*
 * Carries out the program's desktop services with Qt dialogs, the help window, the sound player
 * and printing, and holds the one AppServices object the program uses. Callers go through
 * AppServices::instance, which creates the Qt version unless setInstance has put another in place.
 * Dialog results are translated into the program's own types, so callers need not know Qt's button
 * codes.
 */
#include "widgets/QtAppServices.h"

#include "widgets/HelpViewer.h"
#include "widgets/PrinterSurface.h"
#include "widgets/SoundPlayer.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

AppServices::~AppServices() = default;

namespace {
std::unique_ptr<AppServices>& slot()
{
    static std::unique_ptr<AppServices> services;
    return services;
}
} // namespace

// Created on first use. The reference is valid only until the next setInstance, which destroys the
// object it refers to.
AppServices& AppServices::instance()
{
    auto& s = slot();
    if (!s)
        s = std::make_unique<QtAppServices>();
    return *s;
}

// Passing null drops the current services, and the next instance() call makes a new QtAppServices.
void AppServices::setInstance(std::unique_ptr<AppServices> services)
{
    slot() = std::move(services);
}

QtAppServices::QtAppServices() = default;
// Defined here because destroying m_sound needs the full SoundPlayer type, which the header only
// declares.
QtAppServices::~QtAppServices() = default;

MsgButton QtAppServices::showMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons)
{
    QMessageBox box(parent);
    // Blocks only the window that asks: the tray and help keep working.
    box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle(QStringLiteral("Chronvale"));
    box.setTextFormat(Qt::PlainText); // messages quote stored and typed texts
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // exec runs its own event loop, so other events are handled before the answer arrives.
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgButton::Yes;
    case QMessageBox::No: return MsgButton::No;
    case QMessageBox::Cancel: return MsgButton::Cancel;
    // QMessageBox::Ok has no case of its own and lands here. Any unexpected result of a question
    // counts as Cancel, so callers that test for Yes do not go ahead.
    default: return buttons == MsgButtons::Ok ? MsgButton::Ok : MsgButton::Cancel;
    }
}

void QtAppServices::openHelp(const QString& helpFile, const QString& keyword)
{
    // The returned window is not needed; showHelp has already reported a failure.
    HelpViewer::showHelp(helpFile, keyword);
}

void QtAppServices::playLoopingSound(const QString& path)
{
    // The player is made for the first sound and then reused; playLooping itself ends the sound
    // before.
    if (!m_sound)
        m_sound = std::make_unique<SoundPlayer>();
    m_sound->playLooping(path);
}

void QtAppServices::stopSound()
{
    if (m_sound)
        m_sound->stop();
}

QString QtAppServices::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtAppServices::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    // The dialog does not ask about an existing file, so callers must. choosePrintSurface asks
    // after completing the suffix, which avoids a second question.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

std::optional<QColor> QtAppServices::getColor(QWidget* parent, const QColor& initial)
{
    QColorDialog dialog(initial, parent);
    // The custom colours live in Qt's own dialog; a desktop one would not show them.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // An empty result means cancelled, which callers can tell apart from every colour.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::unique_ptr<PrintSurface> QtAppServices::beginPrinting(QWidget* parent, const QString& documentName)
{
    // The printers are looked up for each job, so a changed default counts from the next one.
    // Passing *this sends the questions through these same services.
    return choosePrintSurface(*this, parent, documentName, QPrinterInfo::defaultPrinter(),
                              QPrinterInfo::availablePrinterNames());
}
