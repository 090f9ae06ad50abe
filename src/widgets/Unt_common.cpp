/*
 * Gives the windows one set of desktop routines, most of them thin steps over AppServices and the
 * settings store. Two file-wide counters tie a playing sound to its starter, so a late stop
 * request cannot end a newer sound. The custom colour routines convert between stored numbers and
 * the slots of QColorDialog. The last two routines report store trouble: one looks at the state
 * the store is in now, the other installs a handler for damage met later.
 */
#include "widgets/Unt_common.h"

#include "common/AppPaths.h"
#include "common/SettingsStore.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

QString ApplicationFolder()
{
    return AppPaths::applicationFolder();
}

MsgButton ShowAppMessage(const QString& text, MsgIcon icon, MsgButtons buttons, QWidget* parent)
{
    return AppServices::instance().showMessage(parent, text, icon, buttons);
}

void ShowHelp(const QString& keyword)
{
    const QString path = ApplicationFolder() + QStringLiteral("/chronvale.hlp");
    if (!QFileInfo(path).isFile()) {
        ShowAppMessage(QStringLiteral("Could not find the Chronvale help file!"), MsgIcon::Information);
        return;
    }
    AppServices::instance().openHelp(path, keyword);
}

namespace {
// Counts up with each start, so the first sound is number 1 and 0 stays free to mean silence.
quint64 g_soundsStarted = 0;
quint64 g_soundPlaying = 0; // the number of the sound playing, 0 when silent
} // namespace

quint64 PlayLoopingSound(const QString& path)
{
    AppServices::instance().playLoopingSound(path);
    g_soundPlaying = ++g_soundsStarted;
    return g_soundPlaying;
}

void StopSound()
{
    AppServices::instance().stopSound();
    g_soundPlaying = 0;
}

// If sound 1 was followed by sound 2, g_soundPlaying is 2 and a call with 1 does nothing. A second
// call with the same number is harmless too, because StopSound has set the field to 0.
void StopSoundNumber(quint64 number)
{
    if (number != 0 && number == g_soundPlaying)
        StopSound();
}

void LoadCustomColors()
{
    const CustomColorSlots colors = ReadCustomColorSlots(kStoreRoot);
    for (int i = 0; i < 16; ++i) {
        // An empty slot leaves the dialog's own colour in place.
        if (colors[i]) {
            const unsigned bgr = *colors[i];
            // Red sits in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
            QColorDialog::setCustomColor(i, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
        }
    }
}

void SaveCustomColors()
{
    // The slots as stored are read first, because they alone tell an unused slot from one the user
    // really set to white.
    const CustomColorSlots stored = ReadCustomColorSlots(kStoreRoot);
    CustomColorSlots colors;
    for (int i = 0; i < 16; ++i) {
        const QColor c = QColorDialog::customColor(i);
        // Qt has no "unused" slot: a white slot that was unused stays unused.
        if (c == QColor(Qt::white) && !stored[i])
            continue;
        colors[i] = unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16;
    }
    WriteCustomColorSlots(kStoreRoot, colors);
}

void ReportStoreRecovery()
{
    // At most one box is shown: each case below returns, so their order decides which message
    // wins. The in-memory store comes first, since its fileName() is no path to show the user.
    const SettingsStore& store = SettingsStore::instance();
    const QString moved = store.movedAsidePath();
    const QString movedText =
        moved.isEmpty() ? QString()
                        : QStringLiteral("The settings store could not be read and was moved aside to:\n%1\n\n").arg(moved);
    const QString problem = store.openProblem();
    if (store.fileName() == QLatin1String(":memory:")) {
        ShowAppMessage(movedText
                           + QStringLiteral("The settings store %1 could not be opened%2.\n\n"
                                            "Chronvale runs with empty settings, and nothing you change will be kept.")
                                 .arg(AppPaths::storeFile(), problem.isEmpty() ? QString() : QStringLiteral(": ") + problem),
                       MsgIcon::Warning);
        return;
    }
    if (!problem.isEmpty()) {
        // Both texts break off in mid-sentence and run on into "nothing you change" in the message
        // below.
        const QString shown = moved.isEmpty()
                                  ? QStringLiteral("It is left as it was. Chronvale shows what it holds, but")
                                  : QStringLiteral("Chronvale has started with empty settings, and");
        // The arg() call with several strings fills its markers in one pass, so a "%2" inside a
        // path is not replaced. It binds to the literal alone and leaves movedText untouched.
        ShowAppMessage(movedText
                           + QStringLiteral("The settings store %1 cannot be written: %2.\n\n%3 nothing you change "
                                            "will be kept. Start Chronvale again once the disk can be written.")
                                 .arg(store.fileName(), problem, shown),
                       MsgIcon::Warning);
        return;
    }
    if (store.isReadOnly()) {
        const QString user = qEnvironmentVariable("USER", QStringLiteral("$USER"));
        ShowAppMessage(QStringLiteral("The settings store %1 cannot be written, so nothing you change will be kept.\n\n"
                                      "It probably belongs to another user, for example after Chronvale was run "
                                      "with sudo. Give it back to your user (for example: sudo chown %2 \"%1\"), "
                                      "then start Chronvale again.")
                           .arg(store.fileName(), user),
                       MsgIcon::Warning);
        return;
    }
    if (moved.isEmpty())
        return;
    ShowAppMessage(movedText + QStringLiteral("Chronvale has started with empty settings."), MsgIcon::Warning);
}

void WatchStoreDamage()
{
    SettingsStore::instance().setDamageHandler([](const QString& movedTo) {
        // Told from the event loop: the store call that met the damage may
        // run inside a paint or a handler that must not wait on a box.
        QTimer::singleShot(0, [movedTo] {
            // The path was captured by value, as the handler's reference may be gone when the
            // timer fires.
            const QString where = movedTo.isEmpty() ? QStringLiteral("(it could not be moved)") : movedTo;
            ShowAppMessage(QStringLiteral("The settings store was found damaged and was moved aside to:\n%1\n\n"
                                          "Chronvale goes on with empty settings.")
                               .arg(where),
                           MsgIcon::Warning);
        });
    });
}
