#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

namespace korvex {

// What the command line can set.
struct AppOptions {
    QStringList cardFolders; // folders that count as removable drives
    QString serverAddress;   // update server instead of the built-in hosts
    QString dataFolder;      // working files instead of the user's data folder
    QString caFile;          // certificate authorities for an https server
};

// Gives the application object the program's name and version.
void SetProgramIdentity(QCoreApplication& app);

// Answers --help, --version and a wrong command line before any window system is opened, so
// that they work without a display: prints the answer and returns the exit code (0 for help
// and version, 2 for a wrong command line). Nothing when the program is to start.
std::optional<int> AnswerWithoutWindow(int argc, char** argv);

// The options of the application's command line; called once the command line is known to be
// right.
AppOptions ParseCommandLine(const QCoreApplication& app);

} // namespace korvex
