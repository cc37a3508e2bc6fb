#include "app/page_text.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvex {

QRect TextRect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

void DrawCentredLine(QPainter& painter, const QRect& rect, const QString& text)
{
    const QString line = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
}

} // namespace korvex
