#pragma once

#include "common/PrintSurface.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPrinterInfo>

#include <memory>
#include <optional>

class QPagedPaintDevice;
class QBuffer;
class AppServices;

// A QPainter on a printer, or on a PDF file that replaces the old one only
// when the whole document was written. Pages print at 600 units an inch.
class PrinterSurface : public PrintSurface
{
public:
    static constexpr int kResolution = 600;

    static std::unique_ptr<PrinterSurface> forPrinter(const QPrinterInfo& printer, const QString& documentName);
    static std::unique_ptr<PrinterSurface> forPdf(const QString& path, const QString& documentName);
    ~PrinterSurface() override;

    bool begin() override;
    void newPage() override;
    bool end() override;
    QString errorString() const override { return m_error; }
    QString savedFile() const override { return m_pdfPath; }

    void setFontFace(const QString& face) override;
    void setFontSize(int points) override;
    void setBold(bool bold) override;
    void setTextColor(const QColor& color) override;
    void setPenWidth(int width) override;
    void setFillColor(const QColor& color) override;

    void drawText(int x, int y, const QString& text) override;
    int textWidth(const QString& text) override;
    int textHeight(const QString& text) override;
    void line(int x1, int y1, int x2, int y2) override;
    void frameRect(int left, int top, int right, int bottom) override;

    int pageWidth() const override;
    int pageHeight() const override;

private:
    PrinterSurface() = default;
    void fontChanged();
    const QFontMetrics& metrics();

    std::unique_ptr<QPagedPaintDevice> m_device;
    std::unique_ptr<QBuffer> m_pdf; // PDF output only: the document, saved whole at the end
    QString m_pdfPath;
    bool m_isPrinter = false;
    QPainter m_painter;
    QFont m_font;
    std::optional<QFontMetrics> m_metrics;
    QColor m_textColor = Qt::black;
    QColor m_fill = Qt::white;
    QPen m_pen;
    QString m_error;
};

// Which surface a print job gets: the default printer, or, with none, a PDF
// file when the user wants one. printerNames are the installed printers.
std::unique_ptr<PrintSurface> choosePrintSurface(AppServices& services, QWidget* parent, const QString& documentName,
                                                 const QPrinterInfo& defaultPrinter, const QStringList& printerNames);
