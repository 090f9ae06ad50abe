#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class QMenuBar;

// Where a window's place is kept: its key under the store's root, and whether
// the size comes back too or only the position.
struct PlacementKey
{
    enum Extent { PositionOnly, PositionAndSize };
    QString key;
    Extent extent = PositionAndSize;

    // Puts the window where it was stored: maximised, or moved (and sized)
    // within the screen; left as it is when the stored place is unreadable.
    void restore(QWidget* window) const;
    // Stores the window's place; a minimised window keeps the one stored last.
    void save(QWidget* window) const;
};

// A tool window of the program (Events Calendar, Alarm Manager, Task Lists,
// Time Zones): goes away when closed; its first showing runs FormShow, which
// brings its stored place back at the step it chooses; a close after that
// runs FormClose and then stores the place. It may float above the others.
class ToolForm : public QWidget
{
    Q_OBJECT

public:
    // The first showing the program asks for; restoring from the taskbar
    // is no new showing.
    virtual void FormShow() = 0;
    // A close once the window has been shown; the place is stored after it.
    virtual void FormClose() {}

    bool wasShown() const { return m_shown; }

protected:
    enum class Owner {
        // A top-level window with a taskbar entry of its own, deleted (without
        // its close steps) when the owner goes: the owner is the hidden main form.
        Follows,
        // A window of its own over the owner, a child of it.
        Parent,
    };
    ToolForm(QWidget* owner, Owner relation, const PlacementKey& placement);

    void restorePlacement() { m_placement.restore(this); }
    // The menu bar ("MainMenu1") over a layout without margins, to which the
    // window adds its client area.
    QMenuBar* addMenuBar();
    // Stays above the other windows or stops; it stays where it is.
    void setFloating(bool on);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PlacementKey m_placement;
    bool m_shown = false;
};

// A dialog modal to its own window only (the tray and help stay usable),
// gone when closed, with the same first showing and stored place; its every
// way of ending (buttons, close box, Escape) runs FormClose and then stores
// the place.
class ToolDialog : public QDialog
{
    Q_OBJECT

public:
    virtual void FormShow() = 0;
    virtual void FormClose() {}

    bool wasShown() const { return m_shown; }

protected:
    ToolDialog(QWidget* owner, const PlacementKey& placement);

    void restorePlacement() { m_placement.restore(this); }

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    PlacementKey m_placement;
    bool m_shown = false;
};
