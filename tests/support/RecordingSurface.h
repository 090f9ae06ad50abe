#pragma once

#include "common/PrintSurface.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <memory>

// One drawing operation with the state it was drawn in.
struct PrintOp
{
    enum Kind { Text, Line, Frame, NewPage };
    Kind kind = Text;
    int page = 1;
    int x = 0, y = 0;   // text: top left; line: start; frame: left, top
    int x2 = 0, y2 = 0; // line: end; frame: right, bottom (exclusive)
    QString text;
    QString face; // empty: the surface's own face, never set
    int size = 10;
    bool bold = false;
    QColor color = Qt::black; // text colour
    int penWidth = 1;
    QColor fill = Qt::white;
};

// What a printed document drew, for tests to read.
struct PrintRecord
{
    QString documentName;
    QSize pageSize;
    QString beginError;
    bool begun = false;
    bool ended = false;
    int pages = 0;
    QList<PrintOp> ops;

    QList<PrintOp> all(PrintOp::Kind kind) const;
    QStringList texts() const;
    QStringList textsOnPage(int page) const;
    // The nth drawing of exactly this text; a Text op with an empty text when absent.
    PrintOp text(const QString& text, int nth = 0) const;
    int count(const QString& text) const;
};

// A page of fixed size with a fixed text metric: every character is 4 units
// wide per point of the font size and a line 8 units high per point (10 point:
// 40 wide, 80 high). Bold and face do not change the metric.
class RecordingSurface : public PrintSurface
{
public:
    static constexpr int kPageWidth = 4800;
    static constexpr int kPageHeight = 6000;

    explicit RecordingSurface(std::shared_ptr<PrintRecord> record);

    bool begin() override;
    void newPage() override;
    bool end() override;
    QString errorString() const override { return m_record->beginError; }

    void setFontFace(const QString& face) override { m_state.face = face; }
    void setFontSize(int points) override { m_state.size = points; }
    void setBold(bool bold) override { m_state.bold = bold; }
    void setTextColor(const QColor& color) override { m_state.color = color; }
    void setPenWidth(int width) override { m_state.penWidth = width; }
    void setFillColor(const QColor& color) override { m_state.fill = color; }

    void drawText(int x, int y, const QString& text) override;
    int textWidth(const QString& text) override;
    int textHeight(const QString& text) override;
    void line(int x1, int y1, int x2, int y2) override;
    void frameRect(int left, int top, int right, int bottom) override;

    int pageWidth() const override { return m_record->pageSize.width(); }
    int pageHeight() const override { return m_record->pageSize.height(); }

private:
    void add(PrintOp::Kind kind, int x, int y, int x2, int y2, const QString& text = {});

    std::shared_ptr<PrintRecord> m_record;
    PrintOp m_state;
};
