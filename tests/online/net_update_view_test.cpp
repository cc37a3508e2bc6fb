/*
 * Runs the online update page end to end under Qt Test. Each test writes a card folder with Alpha
 * V1.00 and Beta V2.00. It then builds Alpha V2.00, Beta V2.00 and Gamma V1.00 packages with the
 * external package builder and starts a local update server process over that catalog. Finally it
 * opens the page in a main frame and drives it with clicks and keys. ObservedPage samples the
 * status column and progress bar at every WM_ITEM_STATUS, because the list is rebuilt from the
 * card when a run ends. MessageBoxAnswerer answers the boxes and records their texts. init gives
 * each test its own folders and clears remembered credentials.
 */
#include "online/net_update_view.h"

#include <filesystem>
#include <map>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <QtTest>

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/qt_resources.h"
#include "support/card_folder.h"
#include "support/page_test_support.h"
#include "support/private_temp_scope.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "update_server_process.h"
#include "widgets/button_st.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Bound for every wait on the server or a run, in milliseconds.
constexpr int kRunTimeoutMs = 30000;
const char* const kSerial = "KX0000000001";
const char* const kOtherSerial = "KX0000000002";

// The online page with a record of the status column after every item report: the list is
// rebuilt from the card when the run ends, so the statuses are read as they arrive.
class ObservedPage : public CNetUpdateView {
public:
    using CNetUpdateView::CNetUpdateView;

    std::map<QString, QString> lastStatus; // make name -> status text
    QStringList namesAtLastStatus;         // the rows' names when the last report arrived
    int highestProgressMaximum = 0;
    int highestProgressValue = 0;

protected:
    // Forwards to the page first so the sampled widgets already show the report; columns 1 and 5
    // are read as name and status, and a row with an empty status keeps its earlier sample.
    void OnMessage(const Message& message) override
    {
        CNetUpdateView::OnMessage(message);
        if (message.id != WM_ITEM_STATUS) {
            return;
        }
        const auto* list = findChild<QTreeWidget*>("softwareList");
        namesAtLastStatus.clear();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            namesAtLastStatus.append(item->text(1));
            if (!item->text(5).isEmpty()) {
                lastStatus[item->text(1)] = item->text(5);
            }
        }
        const auto* progress = findChild<QProgressBar*>("progressBar");
        // Keeps the highest values seen over all reports, so the checks do not depend on the bar's
        // state after the run ends.
        highestProgressMaximum = std::max(highestProgressMaximum, progress->maximum());
        highestProgressValue = std::max(highestProgressValue, progress->value());
    }
};

// name, installed, offered, checked of a row as the user sees it.
struct Row {
    QString name;
    QString installed;
    QString offered;
    bool checked = false;
    bool operator==(const Row&) const = default;
};

// Lets QCOMPARE print Row values when lists differ; QTest::toString returns a new char array that
// QTest frees after printing.
char* toString(const Row& row)
{
    return QTest::toString(row.name + " " + row.installed + " " + row.offered +
                           (row.checked ? " checked" : " unchecked"));
}

} // namespace

class NetUpdateViewTest : public QObject {
    Q_OBJECT

private:
    std::string Temp(const std::string& name) const { return (temp_->Path() / name).string(); }

    // A package of one version of a make, built with the package builder into the catalog.
    void AddPackage(const std::string& make, const std::string& version)
    {
        const std::string tree = Temp("trees/" + make + "_" + version + "/");
        const std::string makeFolder = tree + "Vehicles/" + make + "/";
        test::WriteFile(makeFolder + "ICON.BMP", "BM");
        test::WriteFile(makeFolder + version + "/diag.bin", "diag " + make);
        test::WriteFile(makeFolder + version + "/cfg_en.ini", "[VER_INFO]\r\narea=12\r\n");
        const std::string config = Temp("package.cfg");
        test::WriteFile(config, "[Config]\r\nRegion=EU\r\n");
        const std::string tool = test::PackageBuilderPath();
        const auto result =
            test::RunCommand({tool, "--tree", tree, "--code", "EN", "--config", config, "--info",
                              "Test", "-o", Temp("catalog/") + make + "_" + version + "_EN.Zip"});
        QVERIFY2(result.exitCode == 0, result.output.c_str());
    }

    // The card: Alpha V1.00 and Beta V2.00. The catalog: Alpha V2.00 (newer), Beta V2.00 (the
    // same) and Gamma V1.00 (not on the card).
    void PrepareCardAndCatalog(const std::vector<std::string>& serverArguments = {})
    {
        cardRoot_ = Temp("card/");
        test::WriteCard(cardRoot_, kSerial);
        test::WriteVersion(cardRoot_, "Alpha", "V1.00", {"cfg_en.ini"});
        test::WriteVersion(cardRoot_, "Beta", "V2.00", {"cfg_en.ini"});
        // The card folder is registered as an extra drive and detection is run, so the page finds
        // the card when it opens.
        GlobalData().cardList.AddExtraDrive(cardRoot_);
        GlobalData().cardList.DetectCards();

        fs::create_directories(Temp("catalog"));
        AddPackage("Alpha", "V2.00");
        AddPackage("Beta", "V2.00");
        AddPackage("Gamma", "V1.00");
        // The server runs as a separate process over the catalog, and the page reaches it through
        // the address placed in global data.
        server_ = std::make_unique<test::UpdateServerProcess>(temp_->Path().string(),
                                                              Temp("catalog"), serverArguments);
        QVERIFY(server_->Started());
        GlobalData().serverAddress = server_->Address();
    }

    // A second card, holding Delta V3.00 only.
    void AddOtherCard()
    {
        otherCardRoot_ = Temp("other-card/");
        test::WriteCard(otherCardRoot_, kOtherSerial);
        test::WriteVersion(otherCardRoot_, "Delta", "V3.00", {"cfg_en.ini"});
        GlobalData().cardList.AddExtraDrive(otherCardRoot_);
        GlobalData().cardList.DetectCards();
    }

    // Reports a card change to the page and lets it handle the report.
    void ChangeCards(std::int64_t event)
    {
        frame_->OnDeviceChange(event);
        // Flushes posted events so the checks right after see the handled change.
        QCoreApplication::sendPostedEvents();
    }

    // Takes the card at root out of the drive list, as the system reports a removed card.
    void PullCard(const std::string& root)
    {
        fs::remove(root + "Brindlemar/cfg.ini");
        ChangeCards(kCardRemoved);
    }

    void SelectDevice(const char* serial)
    {
        QComboBox* selector = Child<QComboBox>("deviceSelector");
        const int index = selector->findText(serial);
        QVERIFY(index >= 0);
        selector->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would emit it.
        emit selector->activated(index);
    }

    QStringList Names()
    {
        QStringList names;
        for (const Row& row : Rows()) {
            names.append(row.name);
        }
        return names;
    }

    // Fills the page while it is disabled, as the start page does behind the splash.
    void OpenPage()
    {
        frame_ = std::make_unique<CMainFrame>();
        page_ = new ObservedPage(frame_.get());
        // The page is filled while disabled, then enabled and made active; waiting for exposure
        // makes geometry checks and grabs see a shown window.
        page_->setEnabled(false);
        page_->RefreshPage();
        page_->setEnabled(true);
        frame_->SetActiveView(page_);
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    }

    template <typename T> T* Child(const char* name) { return page_->findChild<T*>(name); }
    QTreeWidget* List() { return Child<QTreeWidget>("softwareList"); }
    CButtonST* SignInButton() { return Child<CButtonST>("button2232"); }
    CButtonST* UpdateButton() { return Child<CButtonST>("button2233"); }

    // Reads columns 1, 3 and 4 as name, installed and offered, and column 0's check state.
    QList<Row> Rows()
    {
        QList<Row> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = List()->topLevelItem(i);
            rows.append(
                {item->text(1), item->text(3), item->text(4), item->checkState(0) == Qt::Checked});
        }
        return rows;
    }

    void SignIn(const QString& password)
    {
        Child<QLineEdit>("userEdit")->setText("tester");
        Child<QLineEdit>("passwordEdit")->setText(password);
        QTest::mouseClick(SignInButton(), Qt::LeftButton);
    }

    void SignInAndWaitForTheList()
    {
        SignIn("secret99");
        // QTRY keeps the event loop running while it polls, so the sign-in's server replies are
        // processed during the wait.
        QTRY_COMPARE_WITH_TIMEOUT(page_->Session().pageState, PageState::ListShown, kRunTimeoutMs);
    }

    std::unique_ptr<test::TempDir> temp_;
    std::unique_ptr<test::UpdateServerProcess> server_;
    std::unique_ptr<CMainFrame> frame_;
    ObservedPage* page_ = nullptr;
    std::string cardRoot_;
    std::string otherCardRoot_;
    std::unique_ptr<test::PrivateTempScope> privateTemp_;

private slots:
    void initTestCase() { QVERIFY(test::LoadBuiltLanguageLibrary()); }

    void init()
    {
        // A fresh TempDir per test; the cache scope and data folder live inside it, so they are
        // removed with it.
        temp_ = std::make_unique<test::TempDir>();
        // Packages are unpacked in the test's folder.
        privateTemp_ = std::make_unique<test::PrivateTempScope>(Temp("cache"));
        GlobalData().dataDir = Temp("data/");
        fs::create_directories(GlobalData().dataDir);
        GlobalData().rememberedUser.clear();
        GlobalData().rememberedPassword.clear();
    }

    void cleanup()
    {
        // Destroys in reverse order of building: frame, server, cache scope, folder; detection
        // then runs again so the deleted card folders leave the card list.
        frame_.reset();
        server_.reset();
        privateTemp_.reset();
        temp_.reset();
        GlobalData().cardList.DetectCards();
    }

    void PlacesItsControls()
    {
        PrepareCardAndCatalog();
        OpenPage();
        // Geometry is pinned in pixels; the edits cap the user at 64 and the password at 48
        // characters.
        QCOMPARE(Child<QLineEdit>("userEdit")->geometry(), QRect(550, 80, 150, 25));
        QCOMPARE(Child<QLineEdit>("userEdit")->maxLength(), 64);
        QCOMPARE(Child<QLineEdit>("passwordEdit")->maxLength(), 48);
        QCOMPARE(Child<QLineEdit>("passwordEdit")->echoMode(), QLineEdit::Password);
        QCOMPARE(Child<QCheckBox>("rememberCheck")->pos(), QPoint(687, 150));
        QVERIFY(test::ShowsWholeIndicator(Child<QCheckBox>("rememberCheck")));
        QCOMPARE(Child<QComboBox>("deviceSelector")->geometry(), QRect(550, 210, 150, 20));
        QCOMPARE(Child<QComboBox>("deviceSelector")->currentText(), QString(kSerial));
        QCOMPARE(Child<QGroupBox>("infoGroup")->geometry(), QRect(460, 250, 270, 165));
        QCOMPARE(Child<QGroupBox>("infoGroup")->title(), ResourceString(228));
        QCOMPARE(List()->geometry(), QRect(27, 50, 430, 365));
        // Headers use texts 177, 178, 207, 179, 180 and 181, with widths adding up to 420 of the
        // list's 430 pixels.
        const std::uint32_t headers[] = {177, 178, 207, 179, 180, 181};
        const int widths[] = {50, 100, 50, 70, 70, 80};
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(List()->headerItem()->text(column), ResourceString(headers[column]));
            QCOMPARE(List()->columnWidth(column), widths[column]);
        }
        QCOMPARE(SignInButton()->geometry(), QRect(130, 432, 130, 40));
        QCOMPARE(SignInButton()->text(), ResourceString(184));
        QVERIFY(SignInButton()->isVisible());
        // Both buttons share one rectangle; before sign-in the sign-in button shows and the update
        // button is hidden.
        QCOMPARE(UpdateButton()->geometry(), QRect(130, 432, 130, 40));
        QCOMPARE(UpdateButton()->text(), ResourceString(185));
        QVERIFY(!UpdateButton()->isVisible());
        QCOMPARE(Child<QProgressBar>("progressBar")->geometry(), QRect(100, 490, 580, 20));
        QVERIFY(!Child<QProgressBar>("progressBar")->isVisible());
        // Before signing in, the rows come from the card alone: nothing is offered and nothing is
        // checked.
        QCOMPARE(Rows(), (QList<Row>{{"virirurira", "V1.00", "", false},
                                     {"alpha", "V1.00", "", false},
                                     {"beta", "V2.00", "", false}}));
        // The heading's descenders ("g", "p") reach below its 16-pixel rectangle.
        const QImage page = page_->grab().toImage();
        bool descenders = false;
        // Scans rows 66 to 70 across x 460 to 709 for any pixel with grey below 100, dark enough
        // to be text.
        for (int y = 66; y < 71; ++y) {
            for (int x = 460; x < 710; ++x) {
                descenders = descenders || qGray(page.pixel(x, y)) < 100;
            }
        }
        QVERIFY(descenders);
    }

    // Until the server's answer says that a row has nothing newer, every row is drawn in the
    // list's own colour; then only those rows are dimmed.
    void RowsLookNormalUntilTheServerAnswers()
    {
        PrepareCardAndCatalog();
        OpenPage();
        const auto dimmed = [this] {
            QList<bool> rows;
            for (int i = 0; i < List()->topLevelItemCount(); ++i) {
                // A row counts as dimmed when its name column carries its own foreground colour.
                rows.append(List()->topLevelItem(i)->data(1, Qt::ForegroundRole).isValid());
            }
            return rows;
        };
        QCOMPARE(dimmed(), (QList<bool>{false, false, false}));
        SignInAndWaitForTheList();
        QCOMPARE(Names(), (QStringList{"virirurira", "alpha", "beta", "gamma"}));
        // After sign-in, gamma is added from the catalog, and the first row and beta, which have
        // nothing newer, are dimmed.
        QCOMPARE(dimmed(), (QList<bool>{true, false, true, false}));
    }

    void RefusesAShortPasswordBeforeSigningIn()
    {
        PrepareCardAndCatalog();
        OpenPage();
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        // A five-character password is refused on the spot with text 173 in a critical box, and no
        // sign-in starts.
        SignIn("12345");
        QCOMPARE(answerer.Count(), 1);
        QCOMPARE(answerer.LastText(), ResourceString(173));
        QCOMPARE(answerer.LastTitle(), QString("Error"));
        QCOMPARE(answerer.LastIcon(), QMessageBox::Critical);
        QCOMPARE(page_->Session().pageState, PageState::Idle);
    }

    // Enter in the password field signs in; an update with nothing checked says so.
    void EnterSignsInAndAnUpdateOfNothingSaysSo()
    {
        PrepareCardAndCatalog();
        OpenPage();
        Child<QLineEdit>("userEdit")->setText("tester");
        Child<QLineEdit>("passwordEdit")->setText("secret99");
        QTest::keyClick(Child<QLineEdit>("passwordEdit"), Qt::Key_Return);
        // Enter starts the sign-in at once: the state is SigningIn before any server reply.
        QCOMPARE(page_->Session().pageState, PageState::SigningIn);
        QTRY_COMPARE_WITH_TIMEOUT(page_->Session().pageState, PageState::ListShown, kRunTimeoutMs);

        for (int row : {1, 3}) { // alpha and gamma, the checked ones
            const QRect rect = List()->visualItemRect(List()->topLevelItem(row));
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
        }
        // The clicks above uncheck both rows, so the update has nothing to queue, stays in
        // ListShown and shows text 1183.
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        QCOMPARE(page_->Session().pageState, PageState::ListShown);
        QCOMPARE(page_->pageMessage, ResourceString(1183));
    }

    void WrongPasswordIsRefusedAndTheSignInOfferedAgain()
    {
        PrepareCardAndCatalog();
        OpenPage();
        SignIn("wrongpass");
        // While the server checks the password the sign-in button is disabled; the refusal brings
        // text 191 and returns to Idle with the controls enabled again.
        QCOMPARE(page_->Session().pageState, PageState::SigningIn);
        QVERIFY(!SignInButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(page_->pageMessage, ResourceString(191), kRunTimeoutMs);
        QCOMPARE(page_->Session().pageState, PageState::Idle);
        QVERIFY(SignInButton()->isVisible() && SignInButton()->isEnabled());
        QVERIFY(Child<QLineEdit>("userEdit")->isEnabled());
    }

    void SaysOnceHowManyEntriesOfTheListWereIgnored()
    {
        const std::string list = Temp("list.txt");
        // Of the three entries served, one has a relative path and one a control byte; the page
        // ignores those two and keeps Alpha.
        test::WriteFile(list, "Alpha,V2.00,EN;../../x,V1,EN;\x1b[2JFAKE,V1,EN;");
        PrepareCardAndCatalog({"--list-file", list});
        OpenPage();
        SignInAndWaitForTheList();
        QCOMPARE(page_->pageMessage,
                 ResourceString(194) + " 2 entries of the server's list were ignored.");
        // Gamma is absent because the served list names Alpha alone.
        QCOMPARE(Rows(), (QList<Row>{{"virirurira", "V1.00", "", false},
                                     {"alpha", "V1.00", "V2.00", true},
                                     {"beta", "V2.00", "", false}}));
    }

    void SignsInUpdatesTheNewerSoftwareAndRebuildsTheList()
    {
        PrepareCardAndCatalog();
        OpenPage();
        SignInAndWaitForTheList();
        QCOMPARE(page_->pageMessage, ResourceString(194));
        // Rows with something newer are checked on arrival; gamma is offered with nothing
        // installed.
        QCOMPARE(Rows(), (QList<Row>{{"virirurira", "V1.00", "", false},
                                     {"alpha", "V1.00", "V2.00", true},
                                     {"beta", "V2.00", "", false},
                                     {"gamma", "", "V1.00", true}}));
        QVERIFY(UpdateButton()->isVisible() && UpdateButton()->isEnabled());
        QVERIFY(!SignInButton()->isVisible());

        // A row with nothing newer cannot be checked.
        const QRect beta = List()->visualItemRect(List()->topLevelItem(2));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, beta.center());
        QCOMPARE(Rows()[2].checked, false);

        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        // The run queues the two checked rows, and the one box expected is the end-of-run text
        // 157.
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        QCOMPARE(page_->Session().pageState, PageState::Updating);
        QCOMPARE(page_->Session().queuedCount, 2);
        QVERIFY(Child<QProgressBar>("progressBar")->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Count(), 1, kRunTimeoutMs);
        QCOMPARE(answerer.LastText(), ResourceString(157));

        QCOMPARE(page_->lastStatus["alpha"], ResourceString(205));
        QCOMPARE(page_->lastStatus["gamma"], ResourceString(205));
        QVERIFY(!page_->lastStatus.contains("beta"));
        // The bar's maximum is the queued count, 2, and its value reached 2.
        QCOMPARE(page_->highestProgressMaximum, 2);
        QCOMPARE(page_->highestProgressValue, 2);
        QCOMPARE(page_->Session().installedCount, 2);
        QCOMPARE(page_->pageMessage, ResourceString(218));
        QCOMPARE(page_->Session().pageState, PageState::Idle);
        QVERIFY(SignInButton()->isVisible() && !UpdateButton()->isVisible());
        QVERIFY(fs::exists(test::VersionFile(cardRoot_, "Alpha", "V2.00", "diag.bin")));
        // The list now shows what is on the card.
        QCOMPARE(Rows(), (QList<Row>{{"virirurira", "V1.00", "", false},
                                     {"alpha", "V2.00", "", false},
                                     {"beta", "V2.00", "", false},
                                     {"gamma", "V1.00", "", false}}));
    }

    void FailedDownloadIsOfferedForRetry()
    {
        // Gamma is served with a fault so its download fails; the answer No declines the retry,
        // giving two boxes: the retry question and the final one.
        PrepareCardAndCatalog({"--fault", "Gamma_V1.00_EN.Zip=wrong-magic"});
        OpenPage();
        SignInAndWaitForTheList();
        test::MessageBoxAnswerer answerer(QMessageBox::No);
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Count(), 2, kRunTimeoutMs);
        // No to the retry: the final box names the package that is missing, and why.
        QCOMPARE(answerer.LastText(), ResourceString(157) + "\n\n" + ResourceString(1132).arg(1) +
                                          "\ngamma_V1.00_EN: " + ResourceString(1180));
        QCOMPARE(answerer.LastIcon(), QMessageBox::Warning);
        QCOMPARE(page_->lastStatus["gamma"], ResourceString(212));
        QCOMPARE(page_->lastStatus["alpha"], ResourceString(205));
        QCOMPARE(page_->Session().installedCount, 1);
        QCOMPARE(page_->pageMessage, ResourceString(218));
        // The list is rebuilt from the card, and the missing package keeps its row and status.
        QCOMPARE(Rows(), (QList<Row>{{"virirurira", "V1.00", "", false},
                                     {"alpha", "V2.00", "", false},
                                     {"beta", "V2.00", "", false},
                                     {"gamma", "", "V1.00", false}}));
        // The missing package keeps its status, text 212, through the rebuild.
        QCOMPARE(List()->topLevelItem(3)->text(5), ResourceString(212));
    }

    void PackageThatCannotBeInstalledIsNamedInTheFinalMessage()
    {
        PrepareCardAndCatalog();
        // Without the archive's end the download passes and the installation cannot read it.
        const std::string alpha = Temp("catalog/Alpha_V2.00_EN.Zip");
        std::string bytes = test::ReadFile(alpha);
        bytes.resize(bytes.size() - 30);
        test::WriteFile(alpha, bytes);
        OpenPage();
        SignInAndWaitForTheList();
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Count(), 1, kRunTimeoutMs);

        // The final box names the failed package with the installer's own reason, under a Warning
        // icon.
        QCOMPARE(answerer.LastText(),
                 ResourceString(157) + "\n\n" + ResourceString(1132).arg(1) +
                     "\nalpha_V2.00_EN: The package is not a readable zip archive.");
        QCOMPARE(answerer.LastIcon(), QMessageBox::Warning);
        QCOMPARE(page_->lastStatus["alpha"], ResourceString(217));
        QCOMPARE(page_->lastStatus["gamma"], ResourceString(205));
        // Nothing of the unreadable Alpha package reached the card.
        QVERIFY(!fs::exists(test::VersionFile(cardRoot_, "Alpha", "V2.00", "diag.bin")));
    }

    void RetryAnsweredYesInstallsTheFailedPackage()
    {
        // Every download attempt of Gamma in the first run is broken; the retry gets it whole.
        PrepareCardAndCatalog({"--fault", "Gamma_V1.00_EN.Zip=wrong-magic*3"});
        OpenPage();
        SignInAndWaitForTheList();
        test::MessageBoxAnswerer answerer(QMessageBox::Yes);
        QStringList boxTexts;
        // Collects every box text in order, since LastText alone would show only the final box.
        answerer.BeforeAnswer([&] { boxTexts.append(answerer.LastText()); });
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Count(), 2, kRunTimeoutMs);

        // First the retry question (221), answered Yes, then the end-of-run box (157).
        QCOMPARE(boxTexts, (QStringList{ResourceString(221), ResourceString(157)}));
        // The retry ran with a list of the failed package alone, and the counts of its own.
        QCOMPARE(page_->namesAtLastStatus, QStringList{"gamma"});
        QCOMPARE(page_->lastStatus["gamma"], ResourceString(205));
        QCOMPARE(page_->Session().queuedCount, 1);
        QCOMPARE(page_->Session().installedCount, 1);
        QCOMPARE(page_->pageMessage, ResourceString(218));
        QVERIFY(fs::exists(test::VersionFile(cardRoot_, "Gamma", "V1.00", "diag.bin")));
        QVERIFY(fs::exists(test::VersionFile(cardRoot_, "Alpha", "V2.00", "diag.bin")));
        QCOMPARE(Rows(), (QList<Row>{{"virirurira", "V1.00", "", false},
                                     {"alpha", "V2.00", "", false},
                                     {"beta", "V2.00", "", false},
                                     {"gamma", "V1.00", "", false}}));
    }

    void ClosingAsksWhileUpdatingAndNoLetsTheRunFinish()
    {
        // The slow fault at rate 2000 keeps Alpha downloading long enough for the close request to
        // land during the run.
        PrepareCardAndCatalog({"--fault", "Alpha_V2.00_EN.Zip=slow", "--slow-rate", "2000"});
        OpenPage();
        SignInAndWaitForTheList();
        test::MessageBoxAnswerer answerer(QMessageBox::No);
        QStringList boxTexts;
        answerer.BeforeAnswer([&] { boxTexts.append(answerer.LastText()); });
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        // Close is requested right after the run starts, so the page asks with text 220; No keeps
        // the window open and lets the run reach its end box.
        page_->RequestClose();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Count(), 2, kRunTimeoutMs);

        QCOMPARE(boxTexts, (QStringList{ResourceString(220), ResourceString(157)}));
        QVERIFY(frame_->isVisible());
        QCOMPARE(page_->Session().installedCount, 2);
        QCOMPARE(page_->Session().pageState, PageState::Idle);
        // Idle, the page closes without a question.
        page_->RequestClose();
        // The frame hides, and the box count staying 2 shows that no question was asked.
        QTRY_VERIFY(!frame_->isVisible());
        QCOMPARE(answerer.Count(), 2);
    }

    void WithoutACardThePageSaysSoUntilOneArrives()
    {
        PrepareCardAndCatalog();
        OpenPage();
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        // Without a card, the page shows text 170, hides both buttons and the bar, and empties the
        // list and the selector.
        PullCard(cardRoot_);
        QCOMPARE(page_->pageMessage, ResourceString(170));
        QVERIFY(!SignInButton()->isVisible() && !UpdateButton()->isVisible());
        QVERIFY(!Child<QProgressBar>("progressBar")->isVisible());
        QCOMPARE(List()->topLevelItemCount(), 0);
        QCOMPARE(Child<QComboBox>("deviceSelector")->count(), 0);

        // Writing the card again and reporting an arrival brings back the idle page with the
        // card's rows and no box.
        test::WriteCard(cardRoot_, kSerial);
        ChangeCards(kCardArrived);
        QCOMPARE(page_->pageMessage, QString());
        QCOMPARE(page_->Session().pageState, PageState::Idle);
        QVERIFY(SignInButton()->isVisible() && SignInButton()->isEnabled());
        QCOMPARE(Names(), (QStringList{"virirurira", "alpha", "beta"}));
        QCOMPARE(answerer.Count(), 0);
    }

    void SelectingAnotherDeviceLoadsItsSoftwareAndOffersSignInAgain()
    {
        PrepareCardAndCatalog();
        AddOtherCard();
        OpenPage();
        // With two cards present, the first is chosen explicitly before signing in.
        SelectDevice(kSerial);
        SignInAndWaitForTheList();

        SelectDevice(kOtherSerial);
        QCOMPARE(page_->Session().pageState, PageState::Idle);
        // Switching devices stores the new serial in global data, drops the server list and
        // returns to the sign-in controls.
        QCOMPARE(GlobalData().selectedSerial, std::string(kOtherSerial));
        QCOMPARE(Rows(),
                 (QList<Row>{{"virirurira", "V1.00", "", false}, {"delta", "V3.00", "", false}}));
        QVERIFY(SignInButton()->isVisible() && SignInButton()->isEnabled());
        QVERIFY(!UpdateButton()->isVisible());
        QVERIFY(Child<QLineEdit>("userEdit")->isEnabled());
    }

    void PullingTheUpdatedCardSwitchesToTheOtherAndLeavesNothingHalfWritten()
    {
        PrepareCardAndCatalog({"--fault", "Alpha_V2.00_EN.Zip=slow", "--slow-rate", "2000"});
        AddOtherCard();
        OpenPage();
        SelectDevice(kSerial);
        SignInAndWaitForTheList();
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        QCOMPARE(page_->Session().pageState, PageState::Updating);
        // The selector is locked while the run goes on.
        QVERIFY(!Child<QComboBox>("deviceSelector")->isEnabled());

        PullCard(cardRoot_);
        // Removal stops the run at once: state Idle, a message naming the pulled serial, and the
        // selector moved to the remaining card.
        QCOMPARE(page_->Session().pageState, PageState::Idle);
        QVERIFY(page_->pageMessage.contains(kSerial));
        QCOMPARE(Child<QComboBox>("deviceSelector")->currentText(), QString(kOtherSerial));
        QCOMPARE(Names(), (QStringList{"virirurira", "delta"}));
        QVERIFY(SignInButton()->isVisible() && SignInButton()->isEnabled());
        QVERIFY(!Child<QProgressBar>("progressBar")->isVisible());
        // Waits 300 ms so that any late end-of-run box would be counted.
        QTest::qWait(300);
        QCOMPARE(answerer.Count(), 0); // the stopped run shows no final message
        // The run never reached either card.
        QVERIFY(!fs::exists(cardRoot_ + "Brindlemar/Vehicles/Alpha/V2.00"));
        QVERIFY(!fs::exists(cardRoot_ + "Brindlemar/Vehicles/Gamma"));
        QVERIFY(!fs::exists(otherCardRoot_ + "Brindlemar/Vehicles/Alpha"));
        QVERIFY(fs::exists(test::VersionFile(cardRoot_, "Alpha", "V1.00", "diag.bin")));
    }

    void PullingTheCardDuringTheRunStopsItAndSaysSo()
    {
        PrepareCardAndCatalog({"--fault", "Alpha_V2.00_EN.Zip=slow", "--slow-rate", "2000"});
        OpenPage();
        SignInAndWaitForTheList();
        QTest::mouseClick(UpdateButton(), Qt::LeftButton);
        QCOMPARE(page_->Session().pageState, PageState::Updating);

        // Here no other card is present, so after the removal the page is left without rows or
        // buttons.
        fs::remove(cardRoot_ + "Brindlemar/cfg.ini");
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        // Called without flushing posted events; QTRY_COMPARE then waits for the page to handle
        // the change.
        frame_->OnDeviceChange(kCardRemoved);
        QTRY_COMPARE(page_->Session().pageState, PageState::Idle);
        QVERIFY(page_->pageMessage.contains(kSerial));
        QVERIFY(!UpdateButton()->isVisible() && !SignInButton()->isVisible());
        QTest::qWait(300);
        QCOMPARE(answerer.Count(), 0); // the stopped run shows no final message
        QCOMPARE(List()->topLevelItemCount(), 0);
    }
};

} // namespace korvex

QTEST_MAIN(korvex::NetUpdateViewTest)
#include "net_update_view_test.moc"
