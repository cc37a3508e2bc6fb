#include "widgets_tests.h"

#include <QApplication>

// The widget test classes share one application object, so they run from one program.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += korvex::test::RunButtonStTests(argc, argv);
    failures += korvex::test::RunHyperLinkTests(argc, argv);
    failures += korvex::test::RunKeyboardAccessTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
