/*
 * Helpers for drawing page texts without clipping, and for building the end-of-run summary text.
 */
#include "app/page_text.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "app/qt_resources.h"

namespace korvex {

namespace {
constexpr std::uint32_t kNotInstalledListId = 1132; // "%1": how many packages
} // namespace

QRect TextRect(int left, int top, int right, int bottom)
{
    // The right and bottom edges are exclusive: TextRect(10, 20, 110, 33) gives a rectangle 100
    // wide and 13 tall.
    return QRect(left, top, right - left, bottom - top);
}

QRect LineRect(const QPainter& painter, const QRect& rect, const QString& text)
{
    // The 1000-pixel height only gives the measurement room; only the needed height is used.
    const QRect needed = painter.fontMetrics().boundingRect(QRect(0, 0, rect.width(), 1000),
                                                            Qt::TextSingleLine, text);
    QRect line = rect;
    // The line never shrinks below the given height. A 13-pixel-tall rect whose font needs 16
    // pixels becomes 16 tall, while its top stays in place.
    line.setHeight(std::max(rect.height(), needed.height()));
    return line;
}

void DrawLine(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text)
{
    painter.drawText(LineRect(painter, rect, text), alignment | Qt::AlignTop | Qt::TextSingleLine,
                     text);
}

void DrawCentredLine(QPainter& painter, const QRect& rect, const QString& text)
{
    // Elides to the rectangle's width before drawing, so the centred line never spills past either
    // side.
    const QString line = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    DrawLine(painter, rect, Qt::AlignHCenter, line);
}

QString RunEndText(std::uint32_t finishedId, const std::vector<InstallFailure>& failures)
{
    QString text = ResourceString(finishedId);
    if (failures.empty()) {
        return text;
    }
    // With two failures the text becomes the finished text, a blank line, the count line with 2,
    // and then one "package: reason" line per failure.
    text += QStringLiteral("\n\n") + ResourceString(kNotInstalledListId).arg(failures.size());
    for (const InstallFailure& failure : failures) {
        text += QStringLiteral("\n%1: %2")
                    .arg(QString::fromStdString(failure.package),
                         QString::fromStdString(failure.reason));
    }
    return text;
}

} // namespace korvex
