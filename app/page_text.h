#pragma once

#include <cstdint>
#include <vector>

#include <QRect>
#include <QString>

#include "core/install_failure.h"

class QPainter;

namespace korvex {

// The rectangle of a page text given by its left, top, right and bottom edges; the right and
// bottom edges lie just outside it.
QRect TextRect(int left, int top, int right, int bottom);

// Draws the text on one line centred in the rectangle, cut short with an ellipsis at its end
// when it is too wide, in the painter's font and pen.
void DrawCentredLine(QPainter& painter, const QRect& rect, const QString& text);

// The closing message of an installation run: the text with id finishedId, followed, when some
// packages could not be installed, by their number and one line per package with its reason.
QString RunEndText(std::uint32_t finishedId, const std::vector<InstallFailure>& failures);

} // namespace korvex
