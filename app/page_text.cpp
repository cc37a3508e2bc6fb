#include "app/page_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/qt_resources.h"

namespace korvex {

namespace {
constexpr std::uint32_t kNotInstalledListId = 1132; // "%1": how many packages
} // namespace

QRect TextRect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

void DrawCentredLine(QPainter& painter, const QRect& rect, const QString& text)
{
    const QString line = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
}

QString RunEndText(std::uint32_t finishedId, const std::vector<InstallFailure>& failures)
{
    QString text = ResourceString(finishedId);
    if (failures.empty()) {
        return text;
    }
    text += QStringLiteral("\n\n") + ResourceString(kNotInstalledListId).arg(failures.size());
    for (const InstallFailure& failure : failures) {
        text += QStringLiteral("\n%1: %2")
                    .arg(QString::fromStdString(failure.package),
                         QString::fromStdString(failure.reason));
    }
    return text;
}

} // namespace korvex
