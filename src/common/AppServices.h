#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PrintSurface;
class QWidget;

// The desktop services every window goes through: message boxes, help,
// sound, file dialogs. One replaceable object, so tests can answer the
// questions and see what was shown, played or opened.
enum class MsgIcon { Information, Warning, Question, Error };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgButton { Ok, Yes, No, Cancel };

class AppServices
{
public:
    virtual ~AppServices();

    virtual MsgButton showMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons) = 0;
    // Opens the help viewer on the help file at the keyword.
    virtual void openHelp(const QString& helpFile, const QString& keyword) = 0;
    virtual void playLoopingSound(const QString& path) = 0;
    virtual void stopSound() = 0;
    // An empty text means the user cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;
    // The colour dialog, starting at initial, with the dialog's custom colours
    // (QColorDialog's, which LoadCustomColors fills); nothing when cancelled.
    virtual std::optional<QColor> getColor(QWidget* parent, const QColor& initial) = 0;
    // A surface for one printed document, not yet begun: the default printer,
    // or a PDF file when there is none and the user wants one. Nothing when
    // the user cancels. Reports go through printDocument (PrintSurface.h).
    virtual std::unique_ptr<PrintSurface> beginPrinting(QWidget* parent, const QString& documentName) = 0;

    // The program's services; the real desktop ones unless replaced.
    static AppServices& instance();
    // Takes ownership; an empty pointer restores the real services.
    static void setInstance(std::unique_ptr<AppServices> services);
};
