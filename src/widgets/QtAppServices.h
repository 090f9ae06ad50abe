/*
 * Declares the AppServices implementation for the desktop, which owns a sound player and otherwise
 * keeps no state between calls.
 */
#pragma once

#include "common/AppServices.h"

class SoundPlayer;

// The real desktop: Qt message boxes and file dialogs, the help window, sound.
class QtAppServices : public AppServices
{
public:
    QtAppServices();
    ~QtAppServices() override;

    MsgButton showMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons) override;
    void openHelp(const QString& helpFile, const QString& keyword) override;
    void playLoopingSound(const QString& path) override;
    void stopSound() override;
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
    std::optional<QColor> getColor(QWidget* parent, const QColor& initial) override;
    std::unique_ptr<PrintSurface> beginPrinting(QWidget* parent, const QString& documentName) override;

private:
    // Null until the first playLoopingSound, so stopSound has to check it. Owned here, so a sound
    // still playing ends when the services are destroyed.
    std::unique_ptr<SoundPlayer> m_sound;
};
