#include "app/tab_order.h"

#include <algorithm>
#include <vector>

#include <QRect>
#include <QWidget>

namespace korvex {
namespace {

// Tops closer than this belong to one line: the pages align a line's controls to within a
// few pixels (an edit box and its check box, a button and the one beside it).
constexpr int kLineTolerance = 12;

struct Stop {
    QWidget* widget;
    QRect place; // in the page's coordinates
};

void CollectStops(QWidget* page, QWidget* container, std::vector<Stop>& stops)
{
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow()) {
            continue;
        }
        if (widget->focusPolicy() & Qt::TabFocus) {
            stops.push_back({widget, QRect(widget->mapTo(page, QPoint(0, 0)), widget->size())});
        } else {
            CollectStops(page, widget, stops);
        }
    }
}

} // namespace

void SetReadingTabOrder(QWidget* page)
{
    std::vector<Stop> stops;
    CollectStops(page, page, stops);
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.place.top() < b.place.top(); });
    // Each line starts at the highest control not yet placed; within it, left to right.
    for (auto lineStart = stops.begin(); lineStart != stops.end();) {
        const int lineTop = lineStart->place.top();
        const auto lineEnd = std::find_if(lineStart, stops.end(), [lineTop](const Stop& stop) {
            return stop.place.top() - lineTop > kLineTolerance;
        });
        std::stable_sort(lineStart, lineEnd, [](const Stop& a, const Stop& b) {
            return a.place.left() < b.place.left();
        });
        lineStart = lineEnd;
    }
    // Qt leaves a pair alone that already follows each other among the focusable widgets, so
    // the page takes part while the chain is built: the first stop must follow the page itself,
    // where Tab starts when the page has the focus.
    const Qt::FocusPolicy pagePolicy = page->focusPolicy();
    page->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = page;
    for (const Stop& stop : stops) {
        QWidget::setTabOrder(previous, stop.widget);
        previous = stop.widget;
    }
    page->setFocusPolicy(pagePolicy);
}

} // namespace korvex
