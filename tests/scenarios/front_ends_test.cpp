// Each scenario runs once through korvex-cli and once through the pages, on two copies of the
// same demo card against the same reference server, and the two cards and download folders
// must come out identical, byte for byte. The front ends share one engine; this is where a rule
// written twice would show.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include "app/main_frame.h"
#include "app/qt_resources.h"
#include "core/global_data.h"
#include "deletion/car_file_del_view.h"
#include "local/local_update_view.h"
#include "online/net_update_view.h"
#include "support/page_test_support.h"
#include "support/private_temp_scope.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "update_server_process.h"
#include "widgets/button_st.h"

namespace korvex {

// Declared early so that Scenario's onPages can take a FrontEndsTest reference.
class FrontEndsTest;

namespace {

namespace fs = std::filesystem;

// Limit for each QTRY wait on a page, in milliseconds.
constexpr int kRunTimeoutMs = 60000;
// The serial the page run selects; the test also requires the command line's card to still carry
// it in cfg.ini.
const std::string kDemoSerial = "KXDEMO000001";

// Folder of the built programs from KORVEX_TEST_BIN_DIR, or "." when unset. Both korvex-cli and
// the demo script's argument come from it.
std::string BinDir()
{
    const char* dir = std::getenv("KORVEX_TEST_BIN_DIR");
    return dir != nullptr ? dir : ".";
}

// Every file and folder below root with its bytes (a folder as "/"), and whether it is
// read-only, keyed by its path relative to root.
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    // With the error-code form, a missing root gives an empty map instead of throwing, so
    // Differences lists every path of the other side.
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // Only the owner write bit is checked, so a file made read-only by one front end but not
        // the other compares unequal.
        const bool readOnly =
            (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none;
        // For example, a read-only file holding "x" maps to "x|read-only", and a writable folder
        // maps to "/".
        tree[name] = (entry.is_directory() ? std::string("/") : test::ReadFile(entry.path())) +
                     (readOnly ? "|read-only" : "");
    }
    return tree;
}

// The paths that differ between two trees, for a readable failure.
QString Differences(const std::map<std::string, std::string>& a,
                    const std::map<std::string, std::string>& b)
{
    QStringList names;
    // The first loop finds paths missing from b or with other bytes, and the second finds paths
    // only in b. The labels assume a is the command line's tree and b the pages', as the test
    // passes them.
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end()) {
            names.append(QString::fromStdString("only from the command line: " + name));
        } else if (other->second != bytes) {
            names.append(QString::fromStdString("different: " + name));
        }
    }
    for (const auto& [name, bytes] : b) {
        if (a.find(name) == a.end()) {
            names.append(QString::fromStdString("only from the pages: " + name));
        }
    }
    return names.join('\n');
}

// The world of one front end's run: its own copy of the demo card and its own data folder.
struct World {
    // Both paths end in '/', so dataDir + "DownLoad" joins without a separator.
    std::string card;    // root, ending in '/'
    std::string dataDir; // ending in '/'
};

// One scenario: what the server does, the command line's words, and the same done on a page.
struct Scenario {
    // Passed to UpdateServerProcess for this scenario only.
    std::vector<std::string> serverArguments;
    std::vector<std::string> command; // after the global options
    // The exit code the command line must give; the pages have no such check.
    int exitCode = 0;                 // of the command
    std::function<void(FrontEndsTest&)> onPages;
};

} // namespace

// initTestCase prepares the demo and the scenario table, and each data row runs one scenario
// through both front ends. The page helpers are called from the scenario lambdas and keep their
// frame in frame_. RunOnThePages clears frame_ afterwards.
class FrontEndsTest : public QObject {
    Q_OBJECT

public:
    // A page of one kind, open in its own main frame on the world's card.
    template <typename Page> Page* OpenPage()
    {
        // Assigning frame_ destroys any frame an earlier helper left.
        frame_ = std::make_unique<CMainFrame>();
        auto* page = new Page(frame_.get());
        frame_->SetActiveView(page);
        frame_->show();
        page->show();
        return page;
    }

    void SignInOnThePage(const char* password)
    {
        // The page is kept in online_ so that UpdateOnThePage can go on from the signed-in page.
        // The wrong-password scenario stops after this call.
        auto* page = OpenPage<CNetUpdateView>();
        page->RefreshPage();
        page->findChild<QLineEdit*>("userEdit")->setText("tester");
        page->findChild<QLineEdit*>("passwordEdit")->setText(password);
        QTest::mouseClick(page->findChild<CButtonST*>("button2232"), Qt::LeftButton);
        // The wait ends as soon as signing in ends either way; callers check which state was
        // reached.
        QTRY_VERIFY_WITH_TIMEOUT(page->Session().pageState != PageState::SigningIn, kRunTimeoutMs);
        online_ = page;
    }

    // Leaves only the named make's rows checked (all rows when none is named), updates, and
    // answers the retry question and the final message.
    void UpdateOnThePage(const QString& onlyMake, QMessageBox::StandardButton retryAnswer)
    {
        SignInOnThePage("secret99");
        QCOMPARE(online_->Session().pageState, PageState::ListShown);
        auto* list = online_->findChild<QTreeWidget*>("softwareList");
        // Only checked rows of other makes are clicked, to uncheck them. With no make named,
        // nothing is clicked and rows keep the check state the page gave them.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (!onlyMake.isEmpty() && item->text(1) != onlyMake &&
                item->checkState(0) == Qt::Checked) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(item).center());
            }
        }
        // The answerer is made before the click so that every box opened during the update, retry
        // question and final message alike, gets retryAnswer. The wait ends when the last box's
        // text starts with string 157.
        test::MessageBoxAnswerer answerer(retryAnswer);
        QTest::mouseClick(online_->findChild<CButtonST*>("button2233"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.LastText().startsWith(ResourceString(157)),
                                 kRunTimeoutMs);
        QCOMPARE(online_->Session().pageState, PageState::Idle);
    }

    void InstallLocallyOnThePage()
    {
        auto* page = OpenPage<CLocalUpdateView>();
        // The folder holds the two packages copied in initTestCase, and the scan must find exactly
        // those two.
        page->ChooseFolder(QString::fromStdString(packageFolder_));
        QTRY_VERIFY_WITH_TIMEOUT(!page->Scanning(), kRunTimeoutMs);
        QCOMPARE(page->Packages().size(), std::size_t{2});
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(page->findChild<CButtonST*>("installButton"), Qt::LeftButton);
        // Every box is answered Ok; the wait needs at least one box and the install finished.
        QTRY_VERIFY_WITH_TIMEOUT(answerer.Count() > 0 && !page->Installing(), kRunTimeoutMs);
    }

    void DeleteOnThePage(const QString& make, const QString& version, const QString& language)
    {
        auto* page = OpenPage<CCarFileDelView>();
        page->LoadSelectedCard();
        auto* list = page->findChild<QTreeWidget*>("softwareList");
        QTreeWidgetItem* row = nullptr;
        // If several rows match, the last one is used; none fails the test.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (item->text(1) == make && item->text(2) == version && item->text(3) == language) {
                row = item;
            }
        }
        QVERIFY(row != nullptr);
        // The row is selected before the delete button is pressed, and the confirmation is
        // answered Yes. Completion is judged by pageMessage becoming string 210.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
        test::MessageBoxAnswerer answerer(QMessageBox::Yes);
        QTest::mouseClick(page->findChild<CButtonST*>("button2235"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->pageMessage, ResourceString(210), kRunTimeoutMs);
    }

private:
    // A fresh copy of the demo card and an empty data folder below the scenario's folder.
    World MakeWorld(const std::string& name)
    {
        // TempDir's operator/ returns a string that keeps the trailing '/'. For example, name "one
        // make only/cli" gives <temp>/one make only/cli/card/.
        World world{*temp_ / (name + "/card/"), *temp_ / (name + "/data/")};
        fs::create_directories(world.card);
        // Copying a folder into an existing folder copies its contents, so world.card becomes the
        // card's root.
        fs::copy(demo_ + "card", world.card, fs::copy_options::recursive);
        fs::create_directories(world.dataDir);
        return world;
    }

    void RunOnTheCommandLine(const World& world, const Scenario& scenario,
                             const std::string& server)
    {
        // The global options come first and the scenario's words follow them.
        std::vector<std::string> arguments = {BinDir() + "/korvex-cli",
                                              "--card",
                                              world.card,
                                              "--data-dir",
                                              world.dataDir,
                                              "--server",
                                              server};
        arguments.insert(arguments.end(), scenario.command.begin(), scenario.command.end());
        const test::CommandResult result = test::RunCommand(arguments);
        // Only the exit code is checked here; the output appears in the failure message. The cards
        // are compared by the caller.
        QVERIFY2(result.exitCode == scenario.exitCode, result.output.c_str());
    }

    void RunOnThePages(const World& world, const Scenario& scenario, const std::string& server)
    {
        CGlobalData& data = GlobalData();
        // The pages read the shared GlobalData, so the card list is rebuilt for each row. Exactly
        // one card, the world's own, must be detected.
        data.cardList = CardList();
        data.cardList.AddExtraDrive(world.card);
        QCOMPARE(data.cardList.DetectCards(), 1);
        data.selectedSerial = kDemoSerial;
        data.dataDir = world.dataDir;
        data.serverAddress = server;
        scenario.onPages(*this);
        // Destroying the frame ends the pages before the next row, and online_ is cleared so that
        // no later row uses this run's page.
        frame_.reset();
        online_ = nullptr;
    }

    // Holds every folder of the run; the scenario folders, the demo and the cache all lie inside
    // it.
    std::unique_ptr<test::TempDir> temp_;
    // Points XDG_CACHE_HOME at <temp>/cache while the test runs.
    std::unique_ptr<test::PrivateTempScope> privateTemp_;
    // The demo script's output folder, with card/ and catalog/ below it.
    std::string demo_;
    std::string packageFolder_;
    std::vector<std::pair<const char*, Scenario>> scenarios_;
    std::unique_ptr<CMainFrame> frame_;
    CNetUpdateView* online_ = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(test::LoadBuiltLanguageLibrary());
        temp_ = std::make_unique<test::TempDir>();
        // This must follow temp_, because the cache folder lies inside it.
        privateTemp_ = std::make_unique<test::PrivateTempScope>(*temp_ / "cache");
        demo_ = *temp_ / "demo/";
        const test::CommandResult prepared =
            test::RunCommand({KORVEX_SOURCE_DIR "/tools/demo/prepare_demo.sh", BinDir(), demo_});
        QVERIFY2(prepared.exitCode == 0, prepared.output.c_str());
        // A folder on the PC with two of the catalog's packages.
        packageFolder_ = *temp_ / "pc-folder/";
        fs::create_directories(packageFolder_);
        // The local-install scenario expects exactly these two packages in the folder.
        for (const char* name : {"Calderon_V3.00_EN.Zip", "Dunmore_V1.20_EN.Zip"}) {
            fs::copy_file(demo_ + "catalog/" + name, packageFolder_ + name);
        }
        // Built last, because the local-install command copies packageFolder_ into its words when
        // the table is made.
        scenarios_ = MakeScenarios();
    }

    void cleanupTestCase()
    {
        // The order reverses initTestCase: the card list stops naming test folders, XDG_CACHE_HOME
        // is restored, and then the folder is removed.
        GlobalData().cardList = CardList();
        privateTemp_.reset();
        temp_.reset();
    }

    void BothFrontEndsLeaveTheSameCard_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < static_cast<int>(scenarios_.size()); ++i) {
            // One row per scenario, named by its text and carrying its index into scenarios_.
            QTest::newRow(scenarios_[static_cast<std::size_t>(i)].first) << i;
        }
    }

    void BothFrontEndsLeaveTheSameCard()
    {
        QFETCH(int, index);
        const auto& [name, scenario] = scenarios_[static_cast<std::size_t>(index)];
        // Each row starts its own server over the demo catalog in <temp>/<name>; the server stops
        // at the end of the row.
        test::UpdateServerProcess server(*temp_ / name, demo_ + "catalog",
                                         scenario.serverArguments);
        QVERIFY(server.Started());
        const World cli = MakeWorld(std::string(name) + "/cli");
        const World pages = MakeWorld(std::string(name) + "/pages");
        // The command line runs first, then the pages, against the same server on separate copies
        // of the card.
        RunOnTheCommandLine(cli, scenario, server.Address());
        RunOnThePages(pages, scenario, server.Address());

        const auto cliCard = Tree(cli.card);
        const auto pagesCard = Tree(pages.card);
        QVERIFY2(cliCard == pagesCard, qPrintable(Differences(cliCard, pagesCard)));
        // Equal cards could still both have lost the serial, so the command line's cfg.ini must
        // still hold it.
        QVERIFY(cliCard.at("Brindlemar/cfg.ini").find("SN=" + kDemoSerial) != std::string::npos);
        const auto cliDownloads = Tree(cli.dataDir + "DownLoad");
        // The download folders must match as well.
        const auto pagesDownloads = Tree(pages.dataDir + "DownLoad");
        QVERIFY2(cliDownloads == pagesDownloads,
                 qPrintable(Differences(cliDownloads, pagesDownloads)));
    }

private:
    // The scenario table; the local install takes the folder made in initTestCase.
    std::vector<std::pair<const char*, Scenario>> MakeScenarios() const
    {
        // Expected exit codes: 0 for success, 3 for the wrong password and 1 for the failing
        // download. The failing-download scenario tells the server, through --fault, to serve that
        // package wrongly, and the pages answer No to the retry question.
        return {
            {"full update with the device software",
             {{},
              {"update", "--user", "tester", "--password", "secret99", "--yes"},
              0,
              [](FrontEndsTest& t) { t.UpdateOnThePage({}, QMessageBox::No); }}},
            {"one make only",
             {{},
              {"update", "--user", "tester", "--password", "secret99", "--make", "arvena", "--yes"},
              0,
              [](FrontEndsTest& t) { t.UpdateOnThePage("arvena", QMessageBox::No); }}},
            {"wrong password",
             {{},
              {"update", "--user", "tester", "--password", "wrong-password", "--yes"},
              3,
              [](FrontEndsTest& t) { t.SignInOnThePage("wrong-password"); }}},
            {"a download that fails three times, answered No",
             {{"--fault", "calderon_V3.00_EN.Zip=wrong-magic"},
              {"update", "--user", "tester", "--password", "secret99", "--yes"},
              1,
              [](FrontEndsTest& t) { t.UpdateOnThePage({}, QMessageBox::No); }}},
            {"local install of two packages",
             {{},
              {"install-local", packageFolder_, "--yes"},
              0,
              [](FrontEndsTest& t) { t.InstallLocallyOnThePage(); }}},
            {"deleting one version",
             {{},
              {"delete", "--make", "arvena", "--version", "V10.02", "--language", "EN", "--yes"},
              0,
              [](FrontEndsTest& t) { t.DeleteOnThePage("arvena", "V10.02", "EN"); }}},
        };
    }
};

} // namespace korvex

QTEST_MAIN(korvex::FrontEndsTest)
#include "front_ends_test.moc"
