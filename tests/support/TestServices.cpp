/*
 * Answers the program's desktop requests from queues a test fills beforehand and keeps what it
 * needs to check afterwards, so no dialog waits for a user. An empty file or colour queue acts as
 * a cancelled dialog. A print request ends in nothing, a PDF or a recorded job, decided in that
 * order.
 */
#include "support/TestServices.h"

#include "widgets/PrinterSurface.h"

#include <QColorDialog>

TestServices* TestServices::install()
{
    auto services = std::make_unique<TestServices>();
    // Taken before the move, which hands ownership to AppServices; the caller only borrows the
    // pointer.
    TestServices* raw = services.get();
    AppServices::setInstance(std::move(services));
    return raw;
}

MsgButton TestServices::showMessage(QWidget*, const QString& text, MsgIcon icon, MsgButtons buttons)
{
    messages.append({text, icon, buttons});
    // An OK box takes a queued answer too: with a single Yes queued, a notice uses it up and the
    // question after it gets a counted No.
    if (!answers.isEmpty())
        return answers.takeFirst();
    if (buttons == MsgButtons::Ok)
        return MsgButton::Ok;
    ++unexpectedQuestions;
    return MsgButton::No;
}

void TestServices::openHelp(const QString&, const QString& keyword)
{
    helpKeywords << keyword;
}

void TestServices::playLoopingSound(const QString& path)
{
    played << path;
    playing = path;
}

void TestServices::stopSound()
{
    playing.clear();
}

QString TestServices::getOpenFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString TestServices::getSaveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

std::optional<QColor> TestServices::getColor(QWidget*, const QColor& initial)
{
    colorStarts << initial;
    for (const auto& [slot, color] : customColorsToDefine)
        QColorDialog::setCustomColor(slot, color);
    customColorsToDefine.clear();
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

std::unique_ptr<PrintSurface> TestServices::beginPrinting(QWidget*, const QString& documentName)
{
    if (cancelPrinting)
        return nullptr;
    if (!pdfPath.isEmpty())
        return PrinterSurface::forPdf(pdfPath, documentName);
    auto record = std::make_shared<PrintRecord>();
    record->documentName = documentName;
    record->pageSize = printPageSize;
    record->beginError = printerError;
    // Shared with the surface, so the test can still read the job once the surface is gone.
    printJobs << record;
    return std::make_unique<RecordingSurface>(record);
}
