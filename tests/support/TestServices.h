#pragma once

#include "common/AppServices.h"
#include "support/RecordingSurface.h"

#include <QList>
#include <QPair>
#include <QStringList>

// Scripted desktop services: queue answers for the next questions and file
// dialogs, then look at what was shown, played and opened.
class TestServices : public AppServices
{
public:
    struct Message
    {
        QString text;
        MsgIcon icon;
        MsgButtons buttons;
    };

    // Installs a fresh TestServices as the program's services and returns it.
    static TestServices* install();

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

    // Answers, taken in order. With none queued a question is answered "No"
    // (and an OK box "OK") and counted in unexpectedQuestions.
    QList<MsgButton> answers;
    QStringList fileAnswers; // an empty text cancels the dialog
    // Colour dialog answers, taken in order; nothing (or none queued) cancels.
    QList<std::optional<QColor>> colorAnswers;
    // Custom colours the user defines in the next colour dialog, by slot,
    // whether it is then closed with OK or cancelled.
    QList<QPair<int, QColor>> customColorsToDefine;
    QList<QColor> colorStarts; // the starting colour of every colour dialog

    // Printing: every document goes to a recorder, read in printJobs, unless
    // pdfPath is set (then it goes to that PDF file through the real printer
    // surface) or cancelPrinting is on (then there is none).
    QString pdfPath;
    bool cancelPrinting = false;
    QString printerError; // when set, the recorder refuses to begin with it
    QSize printPageSize{RecordingSurface::kPageWidth, RecordingSurface::kPageHeight};
    QList<std::shared_ptr<PrintRecord>> printJobs;

    QList<Message> messages;
    QStringList helpKeywords;
    QStringList played; // every sound started
    QString playing;    // the one playing now, empty when silent
    int unexpectedQuestions = 0;

    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last().text; }
};
