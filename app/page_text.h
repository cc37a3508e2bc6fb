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

// The rectangle of one line of the text from the top of `rect`, made as tall as the line needs
// in the painter's font: the pages' text rectangles are as tall as the font's size, and a line
// drawn in them would lose its descenders.
QRect LineRect(const QPainter& painter, const QRect& rect, const QString& text);

// Draws the text on one line at the top of the rectangle, aligned as asked, in the painter's
// font and pen; the line is never cut off at the bottom.
void DrawLine(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text);

// Draws the text on one line centred in the rectangle, cut short with an ellipsis at its end
// when it is too wide, in the painter's font and pen.
void DrawCentredLine(QPainter& painter, const QRect& rect, const QString& text);

// The closing message of an installation run: the text with id finishedId, followed, when some
// packages could not be installed, by their number and one line per package with its reason.
QString RunEndText(std::uint32_t finishedId, const std::vector<InstallFailure>& failures);

} // namespace korvex
