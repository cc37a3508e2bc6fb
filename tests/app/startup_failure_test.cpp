// Starts the application object with no language library beside the program (this test's own
// folder holds none): exactly one error box must appear and the program must end without a
// window.
#include "app/update_korvex_app.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// The data folder is a fresh temporary one, and the arguments are copied into owned strings
// because the application takes argc/argv-style mutable char pointers that must stay valid for as
// long as app exists.
int main(int, char** argv)
{
    QTemporaryDir dataDir;
    std::vector<std::string> arguments = {argv[0], "--data-dir", dataDir.path().toStdString()};
    std::vector<char*> args;
    for (auto& argument : arguments) {
        args.push_back(argument.data());
    }
    int count = static_cast<int>(args.size());
    korvex::CUpdateKorvexApp app(count, args.data());

    int boxesSeen = 0;
    QString failure;
    // After 300 ms the timer looks at the active modal widget: with none it ends the event loop
    // with 99, so Run returns non-zero and the test fails. Otherwise it counts the box, checks its
    // text, title and icon, checks that no other top-level window is visible, then accepts the
    // box.
    QTimer::singleShot(300, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            failure = "no message box is shown";
            QApplication::exit(99);
            return;
        }
        ++boxesSeen;
        if (box->text() != "Initialize data failed!" || box->windowTitle() != "Error" ||
            box->icon() != QMessageBox::Critical) {
            failure = "wrong box: " + box->windowTitle() + " / " + box->text();
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != box && widget->isVisible()) {
                failure = "a window besides the box is visible";
            }
        }
        box->accept();
    });

    const int exitCode = app.Run();
    // A pass needs no recorded failure, exactly one box, and a non-zero exit code from Run.
    if (!failure.isEmpty() || boxesSeen != 1 || exitCode == 0) {
        std::fprintf(stderr, "FAIL: %s (boxes %d, exit code %d)\n", qPrintable(failure), boxesSeen,
                     exitCode);
        return 1;
    }
    // Even after the box is accepted and Run has returned, no top-level widget may still be
    // visible.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            std::fprintf(stderr, "FAIL: a window is still visible after the box\n");
            return 1;
        }
    }
    std::printf("PASS\n");
    return 0;
}
