#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

// What the reports draw on: a printer page or, in tests, a recorder. Every
// position and size is in the device's units from the top left corner of the
// printable area. Text is black, the pen 1 unit and the fill white until set.
class PrintSurface
{
public:
    virtual ~PrintSurface();

    // Starts the document; false (with errorString) when the device refuses.
    virtual bool begin() = 0;
    virtual void newPage() = 0;
    // Finishes and sends the document; false when it could not be sent or saved.
    virtual bool end() = 0;
    virtual QString errorString() const = 0;
    // The file the document was saved to, for a surface that writes one.
    virtual QString savedFile() const { return {}; }

    virtual void setFontFace(const QString& face) = 0;
    virtual void setFontSize(int points) = 0;
    virtual void setBold(bool bold) = 0;
    virtual void setTextColor(const QColor& color) = 0;
    virtual void setPenWidth(int width) = 0;
    // The colour frameRect draws with.
    virtual void setFillColor(const QColor& color) = 0;

    // One line of text with its top left corner at (x, y), in the current font.
    virtual void drawText(int x, int y, const QString& text) = 0;
    virtual int textWidth(const QString& text) = 0;
    virtual int textHeight(const QString& text) = 0;
    // A line in the current pen from (x1, y1) to (x2, y2).
    virtual void line(int x1, int y1, int x2, int y2) = 0;
    // A frame one unit wide inside left <= x < right, top <= y < bottom, in the fill colour.
    virtual void frameRect(int left, int top, int right, int bottom) = 0;

    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
};

// Gets a surface from the services (nothing when the user cancels), begins it,
// lets draw fill it and ends it. A device that will not start or finish the
// document is told to the user, and so is the file a saved document went to;
// returns true when the document was sent.
bool printDocument(QWidget* parent, const QString& documentName, const std::function<void(PrintSurface&)>& draw);
