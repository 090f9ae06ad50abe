/*
 * Prints documents through one QPainter, either on a printer or into a PDF held in memory, and
 * picks the target for each job. printDocument gets a surface from AppServices, calls begin, lets
 * the caller draw, calls end and reports the outcome. Drawing and measuring need the painter that
 * begin starts, and a PDF reaches the disk only in end. The font face is shared by all jobs of the
 * process, while size, weight and pen start afresh in begin.
 */
#include "widgets/PrinterSurface.h"

#include "common/AppServices.h"
#include "common/SaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPdfWriter>
#include <QPrinter>

PrintSurface::~PrintSurface() = default;

namespace {

// A report that sets no face prints in the face the last report set, as the
// printer's font is shared by every print job since start-up.
QString& sharedFace()
{
    static QString face;
    return face;
}

// Only the US system gets Letter; the UK imperial one gets A4 like the metric ones.
QPageSize localPageSize()
{
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

} // namespace

std::unique_ptr<PrinterSurface> PrinterSurface::forPrinter(const QPrinterInfo& info, const QString& documentName)
{
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<PrinterSurface> s(new PrinterSurface);
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // QPrinter needs its resolution before painting starts, so it is set here and not in begin.
    printer->setResolution(kResolution);
    printer->setDocName(documentName);
    // Puts the origin at the corner of the printable area, so pageWidth and pageHeight leave out
    // the margins.
    printer->setFullPage(false);
    s->m_device = std::move(printer);
    s->m_isPrinter = true;
    return s;
}

std::unique_ptr<PrinterSurface> PrinterSurface::forPdf(const QString& path, const QString& documentName)
{
    std::unique_ptr<PrinterSurface> s(new PrinterSurface);
    s->m_pdf = std::make_unique<QBuffer>();
    s->m_pdfPath = path;
    // The writer keeps a plain pointer to the buffer, so m_pdf must outlive m_device.
    auto writer = std::make_unique<QPdfWriter>(s->m_pdf.get());
    writer->setResolution(kResolution);
    writer->setTitle(documentName);
    writer->setCreator(QStringLiteral("Chronvale"));
    // The margins a desktop printer cannot print on anyway.
    writer->setPageLayout(QPageLayout(localPageSize(), QPageLayout::Portrait, QMarginsF(0.25, 0.25, 0.25, 0.25),
                                      QPageLayout::Inch));
    s->m_device = std::move(writer);
    return s;
}

// Members are destroyed in reverse order of declaration, which would free m_pdf before m_device,
// hence the explicit reset. A job dropped before end writes no PDF file.
PrinterSurface::~PrinterSurface()
{
    if (m_painter.isActive())
        m_painter.end();
    m_device.reset(); // before the buffer it writes to
}

bool PrinterSurface::begin()
{
    m_error.clear();
    // The buffer has to be open before the painter starts, because the PDF writer writes into it.
    if (m_pdf && !m_pdf->open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("The PDF file could not be started.");
        return false;
    }
    if (!m_painter.begin(m_device.get())) {
        m_error = m_isPrinter ? QStringLiteral("The printer could not start the document.")
                              : QStringLiteral("The PDF file could not be started.");
        return false;
    }
    // Starts from a default font, so font and pen settings made before begin are lost, apart from
    // the shared face.
    m_font = QFont();
    if (!sharedFace().isEmpty())
        m_font.setFamily(sharedFace());
    // Ten points are about 83 units at 600 an inch.
    m_font.setPointSize(10);
    m_pen = QPen(Qt::black, 1);
    fontChanged();
    return true;
}

// The painter stays active across pages, so font and colours carry over; coordinates start again
// at the top left.
void PrinterSurface::newPage()
{
    m_device->newPage();
}

bool PrinterSurface::end()
{
    if (!m_painter.isActive())
        return false;
    // Ending the painter completes the document, so the printer state and the PDF bytes are looked
    // at only afterwards.
    m_painter.end();
    if (m_isPrinter) {
        // The cast holds because m_isPrinter is set only in forPrinter, where the device is a
        // QPrinter.
        if (static_cast<QPrinter*>(m_device.get())->printerState() == QPrinter::Error) {
            m_error = QStringLiteral("The printer reported an error while printing the document.");
            return false;
        }
        return true;
    }
    m_pdf->close();
    return SaveFile::write(m_pdfPath, m_pdf->data(), &m_error);
}

// Every change to m_font must end here: the painter has its own copy of the font, and the cached
// metrics belong to the previous one.
void PrinterSurface::fontChanged()
{
    m_painter.setFont(m_font);
    m_metrics.reset();
}

// Built on first use after a font change. The painter supplies them, so it must be active, and
// sizes come out in the device's units.
const QFontMetrics& PrinterSurface::metrics()
{
    if (!m_metrics)
        m_metrics.emplace(m_painter.fontMetrics());
    return *m_metrics;
}

void PrinterSurface::setFontFace(const QString& face)
{
    sharedFace() = face;
    m_font.setFamily(face);
    fontChanged();
}

void PrinterSurface::setFontSize(int points)
{
    m_font.setPointSize(points);
    fontChanged();
}

void PrinterSurface::setBold(bool bold)
{
    m_font.setBold(bold);
    fontChanged();
}

void PrinterSurface::setTextColor(const QColor& color)
{
    m_textColor = color;
}

void PrinterSurface::setPenWidth(int width)
{
    // Qt treats width 0 as a cosmetic pen, so 0 and negative widths become 1 unit.
    m_pen.setWidth(qMax(1, width));
}

void PrinterSurface::setFillColor(const QColor& color)
{
    m_fill = color;
}

// y is the top of the text, whereas QPainter expects the baseline: with y 100 and an ascent of 80
// the baseline is at 180.
void PrinterSurface::drawText(int x, int y, const QString& text)
{
    // Text and lines share the painter's pen, so each drawing call sets its own first.
    m_painter.setPen(m_textColor);
    m_painter.drawText(QPoint(x, y + metrics().ascent()), text);
}

int PrinterSurface::textWidth(const QString& text)
{
    return metrics().horizontalAdvance(text);
}

// Depends on the font alone, so an empty text has the full line height as well.
int PrinterSurface::textHeight(const QString&)
{
    return metrics().height();
}

void PrinterSurface::line(int x1, int y1, int x2, int y2)
{
    m_painter.setPen(m_pen);
    m_painter.drawLine(x1, y1, x2, y2);
}

// right and bottom lie just outside the frame: from 100 to 200 the last column drawn is 199. The
// edges are 1 unit thick in the fill colour, whatever the pen; an empty or reversed rectangle
// draws nothing.
void PrinterSurface::frameRect(int left, int top, int right, int bottom)
{
    const int w = right - left;
    const int h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    m_painter.fillRect(left, top, w, 1, m_fill);
    m_painter.fillRect(left, bottom - 1, w, 1, m_fill);
    m_painter.fillRect(left, top, 1, h, m_fill);
    m_painter.fillRect(right - 1, top, 1, h, m_fill);
}

int PrinterSurface::pageWidth() const
{
    return m_device->width();
}

int PrinterSurface::pageHeight() const
{
    return m_device->height();
}

// Null means the user declined, by answering No, by cancelling the file dialog or by keeping an
// existing file.
std::unique_ptr<PrintSurface> choosePrintSurface(AppServices& services, QWidget* parent, const QString& documentName,
                                                 const QPrinterInfo& defaultPrinter, const QStringList& printerNames)
{
    if (!defaultPrinter.isNull())
        return PrinterSurface::forPrinter(defaultPrinter, documentName);
    const QString question = printerNames.isEmpty()
                                 ? QStringLiteral("No printer is installed. Save the report as a PDF file instead?")
                                 : QStringLiteral("No printer is set as the default printer. "
                                                  "Save the report as a PDF file instead?");
    if (services.showMessage(parent, question, MsgIcon::Question, MsgButtons::YesNo) != MsgButton::Yes)
        return nullptr;
    QString path = services.getSaveFileName(parent, QStringLiteral("Save Report as PDF"),
                                            QDir::home().filePath(documentName + QStringLiteral(".pdf")),
                                            QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty())
        return nullptr;
    // Only the part after the last dot counts: "report.v2" becomes "report.v2.pdf", while
    // "report.PDF" stays.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    // Asked after the suffix is added, since the final path may differ from the one picked in the
    // dialog.
    if (QFileInfo::exists(path)
        && services.showMessage(parent, QStringLiteral("%1 already exists. Replace it?").arg(QDir::toNativeSeparators(path)),
                                MsgIcon::Question, MsgButtons::YesNo)
               != MsgButton::Yes)
        return nullptr;
    return PrinterSurface::forPdf(path, documentName);
}

bool printDocument(QWidget* parent, const QString& documentName, const std::function<void(PrintSurface&)>& draw)
{
    AppServices& services = AppServices::instance();
    std::unique_ptr<PrintSurface> surface = services.beginPrinting(parent, documentName);
    // Without a surface there is nothing to report, so no message follows.
    if (!surface)
        return false;
    // The comma runs draw only after a successful begin and takes the result from end, so a
    // failure in either reaches the message below.
    const bool ok = surface->begin() && (draw(*surface), surface->end());
    if (!ok)
        services.showMessage(parent,
                             QStringLiteral("\"%1\" could not be printed.\n\n%2").arg(documentName, surface->errorString()),
                             MsgIcon::Error, MsgButtons::Ok);
    else if (!surface->savedFile().isEmpty())
        services.showMessage(parent,
                             QStringLiteral("The report was saved as %1.").arg(QDir::toNativeSeparators(surface->savedFile())),
                             MsgIcon::Information, MsgButtons::Ok);
    return ok;
}
