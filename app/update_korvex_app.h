#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <cstdint>

#include <memory>

namespace korvex {

class CMainFrame;
class SingleInstance;

namespace platform {
class MountWatcher;
}

// What the command line can set.
struct AppOptions {
    QStringList cardFolders; // folders that count as removable drives
    QString serverAddress;   // update server instead of the built-in hosts
    QString dataFolder;      // working files instead of the user's data folder
    QString caFile;          // certificate authorities for an https server
};

// The application: starts in a fixed order (shared state and language library, title, one
// instance, main frame, start page), then runs the event loop.
class CUpdateKorvexApp : public QApplication {
    Q_OBJECT

public:
    CUpdateKorvexApp(int& argc, char** argv);
    ~CUpdateKorvexApp() override;

    // Parses the command line (printing help or version and ending when asked), starts the
    // program and runs it. Returns the process exit code.
    int Run();

private:
    // False when the program must end at once; exitCode then says how.
    bool InitInstance(const AppOptions& options, int& exitCode);
    // Shows Qt's own texts in the language of the loaded language library.
    void TranslateQtTexts(std::uint16_t language);
    void WatchCards();

    QTranslator qtTranslator_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<platform::MountWatcher> watcher_;
};

} // namespace korvex
