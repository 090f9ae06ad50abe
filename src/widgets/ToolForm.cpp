#include "widgets/ToolForm.h"

#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

void PlacementKey::restore(QWidget* window) const
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const RestoredPlacement p = ComputeRestoredPlacement(ReadStoredPlacement(kStoreRoot, key), window->size(),
                                                         screenSize, extent == PositionAndSize);
    switch (p.kind) {
    case RestoredPlacement::Keep:
        break;
    case RestoredPlacement::Maximise:
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        break;
    case RestoredPlacement::Move:
        // The place of the window's own area, as saved: the frame a window
        // manager draws around it is not known until the window is mapped,
        // so a frame position here would be taken for this one and the
        // window would creep by the frame's height at each opening.
        window->setGeometry(p.rect);
        break;
    }
}

void PlacementKey::save(QWidget* window) const
{
    const Qt::WindowStates state = window->windowState();
    // A window minimised from the maximised state carries both flags; it is
    // minimised, so it keeps the place it last had while normal.
    if (state & Qt::WindowMinimized) {
        WriteSetting(kStoreRoot, key, QStringLiteral("Max"), QStringLiteral("No"));
        return;
    }
    if (state & Qt::WindowMaximized) {
        WriteSetting(kStoreRoot, key, QStringLiteral("Max"), QStringLiteral("Yes"));
        return;
    }
    const QRect area = window->geometry();
    SettingsStore::Transaction tx(SettingsStore::instance());
    WriteSetting(kStoreRoot, key, QStringLiteral("Max"), QStringLiteral("No"));
    WriteSetting(kStoreRoot, key, QStringLiteral("Left"), QString::number(area.left()));
    WriteSetting(kStoreRoot, key, QStringLiteral("Top"), QString::number(area.top()));
    if (extent == PositionAndSize) {
        WriteSetting(kStoreRoot, key, QStringLiteral("Width"), QString::number(window->width()));
        WriteSetting(kStoreRoot, key, QStringLiteral("Height"), QString::number(window->height()));
    }
    tx.commit();
}

// ---- ToolForm

ToolForm::ToolForm(QWidget* owner, Owner relation, const PlacementKey& placement)
    : QWidget(relation == Owner::Parent ? owner : nullptr, Qt::Window), m_placement(placement)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Not a child of the hidden main form, so the window gets a taskbar entry of
    // its own; it still goes when the main form goes, without its close steps.
    if (relation == Owner::Follows && owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
}

void ToolForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void ToolForm::closeEvent(QCloseEvent* event)
{
    if (m_shown) {
        FormClose();
        m_placement.save(this);
    }
    event->accept();
}

QMenuBar* ToolForm::addMenuBar()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(bar);
    return bar;
}

void ToolForm::setFloating(bool on)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags in place keeps the window shown where it is.
    overrideWindowFlags(flags);
    if (QWindow* w = windowHandle())
        w->setFlags(flags);
}

// ---- ToolDialog

ToolDialog::ToolDialog(QWidget* owner, const PlacementKey& placement) : QDialog(owner), m_placement(placement)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
}

void ToolDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void ToolDialog::done(int result)
{
    if (m_shown) {
        FormClose();
        m_placement.save(this);
    }
    QDialog::done(result);
}
