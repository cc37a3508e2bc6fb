/*
 * Starts the program: reads the command line, loads the shared data and language library, sets the
 * title and Qt's own translations, makes sure only one instance runs per user, then builds the
 * main frame with its first page and starts watching for cards before entering the event loop.
 * Each step in InitInstance depends on the ones before it: the title string needs the loaded data,
 * and the frame is built only after the single-instance claim succeeds, so a second start ends
 * without ever showing a window.
 */
#include "app/update_korvex_app.h"

#include "core/global_data.h"
#include "app/card_watch.h"
#include "app/main_frame.h"
#include "app/qt_resources.h"
#include "app/single_instance.h"
#include "card/check_type_view.h"
#include "card/init_global_data.h"
#include "platform/mount_watcher.h"
#include "platform/system_language.h"
#include "platform/user_folders.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

namespace korvex {

namespace {

// Resource string used twice: as the application display name and as the main frame's title.
constexpr std::uint32_t kTitleId = 129;

// The Qt locale whose translations of Qt's own texts (message box buttons, file dialogs) match
// a language library; empty for English and for languages without one.
QString QtLocaleNameFor(platform::LangId language)
{
    // Language ids not listed here yield an empty name, and TranslateQtTexts then installs
    // nothing, which leaves Qt's built-in English texts.
    switch (language) {
    case 0x0804:
        return QStringLiteral("zh_CN");
    case 0x0404:
        return QStringLiteral("zh_TW");
    case 0x0C04:
        return QStringLiteral("zh_HK");
    case 0x0411:
        return QStringLiteral("ja");
    case 0x040C:
        return QStringLiteral("fr");
    case 0x0419:
        return QStringLiteral("ru");
    case 0x0407:
        return QStringLiteral("de");
    case 0x0405:
        return QStringLiteral("cs");
    case 0x0406:
        return QStringLiteral("da");
    case 0x0413:
        return QStringLiteral("nl");
    case 0x0401:
    case 0x3801:
        return QStringLiteral("ar");
    case 0x0429:
        return QStringLiteral("fa");
    case 0x0410:
        return QStringLiteral("it");
    case 0x040A:
        return QStringLiteral("es");
    case 0x042A:
        return QStringLiteral("vi");
    case 0x0415:
        return QStringLiteral("pl");
    default:
        return {};
    }
}

// Converts to the std::string form InitGlobalData takes; each card folder becomes one entry of
// extraCards, in command-line order.
StartupOptions ToStartupOptions(const AppOptions& options)
{
    StartupOptions startup;
    for (const QString& folder : options.cardFolders) {
        startup.extraCards.push_back(folder.toStdString());
    }
    startup.dataDir = options.dataFolder.toStdString();
    startup.serverAddress = options.serverAddress.toStdString();
    startup.caFile = options.caFile.toStdString();
    return startup;
}

} // namespace

CUpdateKorvexApp::CUpdateKorvexApp(int& argc, char** argv) : QApplication(argc, argv)
{
    SetProgramIdentity(*this);
}

CUpdateKorvexApp::~CUpdateKorvexApp() = default;

int CUpdateKorvexApp::Run()
{
    const AppOptions options = ParseCommandLine(*this);
    int exitCode = 0;
    if (!InitInstance(options, exitCode)) {
        return exitCode;
    }
    return exec();
}

bool CUpdateKorvexApp::InitInstance(const AppOptions& options, int& exitCode)
{
    CGlobalData& data = GlobalData();
    // This runs before any resource string is read, so the error box uses literal English texts
    // and no title.
    if (!InitGlobalData(data, ToStartupOptions(options), platform::CurrentLanguageSettings())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Initialize data failed!"));
        box.exec();
        exitCode = 1;
        return false;
    }

    const QString title = ResourceString(kTitleId);
    setApplicationDisplayName(title);
    TranslateQtTexts(data.resourceLangId);

    // One window per user, whatever data folder each start names.
    const std::string runtimeFolder = platform::UserRuntimeFolder();
    // When the platform reports no runtime folder, the data folder holds the lock file and socket
    // instead; two starts naming different data folders then do not see each other.
    instance_ = std::make_unique<SingleInstance>(
        QString::fromStdString(runtimeFolder.empty() ? data.dataDir : runtimeFolder));
    // Inside Claim a second start has already asked the first to raise its window, so ending here
    // with exit code 0 is a normal outcome.
    if (!instance_->Claim()) {
        exitCode = 0;
        return false;
    }

    frame_ = std::make_unique<CMainFrame>();
    frame_->setWindowTitle(title);
    // Each time a later start knocks, this restores the frame from minimized, brings it to the
    // front and gives it the focus.
    instance_->OnRaiseRequest([frame = frame_.get()] {
        frame->showNormal();
        frame->raise();
        frame->activateWindow();
    });

    // The page is a child of the frame, so Qt deletes it together with the frame.
    auto* firstPage = new CCheckTypeView(frame_.get());
    firstPage->setObjectName(QStringLiteral("page2125"));
    frame_->SetActiveView(firstPage);
    frame_->show();
    firstPage->show();

    WatchCards();
    return true;
}

void CUpdateKorvexApp::TranslateQtTexts(std::uint16_t language)
{
    const QString locale = QtLocaleNameFor(language);
    // For example language 0x0407 gives "de", and Qt's qtbase_de file is looked for in Qt's
    // translations folder; the translator is installed only when that file loads. It is a member
    // so that it lives as long as the application, which keeps a pointer to it.
    if (!locale.isEmpty() &&
        qtTranslator_.load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(&qtTranslator_);
    }
}

void CUpdateKorvexApp::WatchCards()
{
    // Kept in watcher_ so card watching lasts until the application is destroyed; it reports to
    // the main frame, which must already exist at this point.
    watcher_ = StartCardWatch(GlobalData().cardList, *frame_);
}

} // namespace korvex
