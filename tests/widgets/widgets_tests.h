#pragma once

namespace korvex::test {

// Each runs one Qt Test class of the widgets and returns its number of failures.
int RunButtonStTests(int argc, char** argv);
int RunHyperLinkTests(int argc, char** argv);
int RunKeyboardAccessTests(int argc, char** argv);

} // namespace korvex::test
