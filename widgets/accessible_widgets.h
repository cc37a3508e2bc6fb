#pragma once

namespace korvex {

// Makes the picture buttons and hyperlink labels known to assistive technology (screen
// readers and the like): each reports its caption as its name, its role (a push button, a
// link) and its state (disabled, focused, pressed, checked, hovered), and offers its press
// action. Installs once per process; the widgets call it when they are made.
void InstallAccessibleWidgets();

} // namespace korvex
