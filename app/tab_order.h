#pragma once

class QWidget;

namespace korvex {

// Chains the page's controls for Tab in reading order: line by line from the top, left to
// right within a line. Controls whose tops lie within a few pixels of each other share a
// line. Controls inside plain containers (a group box) take part by their place on the page;
// a control that takes the focus itself (a list, a drop-down) is one stop.
void SetReadingTabOrder(QWidget* page);

} // namespace korvex
