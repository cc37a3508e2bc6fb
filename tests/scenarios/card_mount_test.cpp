// A card folder given with --card on which a file system is mounted and unmounted, as a card
// goes into and out of its reader: the program's own card watcher must notice both, and every
// page must follow. Needs the right to mount (root); skipped where mounting is not allowed.

#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include "app/card_watch.h"
#include "app/main_frame.h"
#include "app/qt_resources.h"
#include "card/check_type_view.h"
#include "core/global_data.h"
#include "online/net_update_view.h"
#include "package_fixtures.h"
#include "platform/mount_watcher.h"
#include "support/card_folder.h"
#include "support/page_test_support.h"
#include "support/private_temp_scope.h"
#include "support/temp_dir.h"
#include "update_server_process.h"
#include "widgets/button_st.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

const char* const kSerial = "KXMOUNT00001";
constexpr std::uint32_t kNoDeviceId = 170;
// The watcher waits for a quiet mount table before it looks; a loaded machine adds to that.
constexpr int kChangeTimeoutMs = 10000;
constexpr int kRunTimeoutMs = 30000;

} // namespace

class CardMountTest : public QObject {
    Q_OBJECT

private:
    std::string Temp(const std::string& name) const { return temp_->Path() / name; }

    // Mounts a fresh tmpfs on the card folder and writes a card holding Alpha V1.00 onto it.
    void InsertCard()
    {
        volume_.emplace(cardFolder_, "64m");
        QVERIFY2(volume_->Mounted(), "mounting a tmpfs on the card folder failed");
        test::WriteCard(cardFolder_, kSerial);
        test::WriteVersion(cardFolder_, "Alpha", "V1.00", {"cfg_en.ini"});
    }

    // Unmounts it at once, even while something is open on it, as pulling a card does.
    void PullCard() { volume_.reset(); }

    // The frame on the start page with the program's card watcher running.
    void ShowStartPage()
    {
        GlobalData().cardList.DetectCards();
        frame_ = std::make_unique<CMainFrame>();
        start_ = new CCheckTypeView(frame_.get());
        QVERIFY(test::ShowActivePage(*frame_, start_));
        watcher_ = StartCardWatch(GlobalData().cardList, *frame_);
        QVERIFY(watcher_ != nullptr);
    }

    // The page that the start page's button opened, once it takes clicks; null when none did.
    CParentView* OpenJobPage(const char* button)
    {
        QTest::mouseClick(start_->findChild<CButtonST*>(button), Qt::LeftButton);
        return frame_->ActiveView() != start_ ? frame_->ActiveView() : nullptr;
    }

    void AddPackageToCatalog(const std::string& make, const std::string& version)
    {
        const std::string tree = Temp("trees/" + make + "/");
        test::WriteFile(tree + "Vehicles/" + make + "/ICON.BMP", "BM");
        test::WriteFile(tree + "Vehicles/" + make + "/" + version + "/diag.bin", "diag");
        test::WriteFile(tree + "Vehicles/" + make + "/" + version + "/cfg_en.ini",
                        "[VER_INFO]\r\n");
        test::MakePackage(tree, Temp("catalog/") + make + "_" + version + "_EN.Zip", "EN",
                          "[Config]\r\n");
    }

    std::unique_ptr<test::TempDir> temp_;
    std::unique_ptr<test::PrivateTempScope> privateTemp_;
    std::string cardFolder_;
    std::optional<test::SmallVolume> volume_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<platform::MountWatcher> watcher_;
    CCheckTypeView* start_ = nullptr;

private slots:
    void initTestCase()
    {
        if (geteuid() != 0) {
            QSKIP("mounting a tmpfs on the card folder needs root; card changes not tried");
        }
        test::TempDir probe;
        if (!test::SmallVolume(probe / "mount", "1m").Mounted()) {
            QSKIP("mounting is not allowed here; card changes not tried");
        }
        QVERIFY(test::LoadBuiltLanguageLibrary());
    }

    void init()
    {
        temp_ = std::make_unique<test::TempDir>();
        privateTemp_ = std::make_unique<test::PrivateTempScope>(Temp("cache"));
        cardFolder_ = Temp("card/");
        fs::create_directories(cardFolder_);
        GlobalData().cardList.AddExtraDrive(cardFolder_);
        GlobalData().dataDir = Temp("data/");
        fs::create_directories(GlobalData().dataDir);
    }

    void cleanup()
    {
        watcher_.reset();
        frame_.reset();
        volume_.reset();
        privateTemp_.reset();
        temp_.reset();
        GlobalData().cardList.DetectCards();
    }

    void StartPageShowsTheJobButtonsWhileTheCardIsMounted()
    {
        ShowStartPage();
        const QList<CButtonST*> buttons{start_->findChild<CButtonST*>("button2226"),
                                        start_->findChild<CButtonST*>("button2227"),
                                        start_->findChild<CButtonST*>("button2228")};
        QCOMPARE(start_->pageMessage, ResourceString(kNoDeviceId));

        InsertCard();
        QTRY_VERIFY_WITH_TIMEOUT(start_->pageMessage.isEmpty(), kChangeTimeoutMs);
        for (CButtonST* button : buttons) {
            QVERIFY(button->isVisible());
        }
        QCOMPARE(GlobalData().selectedSerial, std::string(kSerial));

        PullCard();
        QTRY_COMPARE_WITH_TIMEOUT(start_->pageMessage, ResourceString(kNoDeviceId),
                                  kChangeTimeoutMs);
        for (CButtonST* button : buttons) {
            QVERIFY(button->isHidden());
        }
    }

    void JobPagesLetGoOfAPulledCardAndTakeItBack_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("online") << "button2226";
        QTest::newRow("local") << "button2227";
        QTest::newRow("deletion") << "button2228";
    }

    void JobPagesLetGoOfAPulledCardAndTakeItBack()
    {
        QFETCH(QString, button);
        InsertCard();
        ShowStartPage();
        CParentView* page = OpenJobPage(button.toLatin1().constData());
        QVERIFY(page != nullptr);
        auto* selector = page->findChild<QComboBox*>("deviceSelector");
        QCOMPARE(selector->currentText(), QString(kSerial));

        PullCard();
        QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 0, kChangeTimeoutMs);
        QCOMPARE(page->pageMessage, ResourceString(kNoDeviceId));

        InsertCard();
        QTRY_COMPARE_WITH_TIMEOUT(selector->currentText(), QString(kSerial), kChangeTimeoutMs);
        QVERIFY(page->pageMessage.isEmpty());
        QCOMPARE(GlobalData().selectedSerial, std::string(kSerial));
    }

    void PullingTheCardDuringAnOnlineUpdateStopsTheRunAndNamesTheCard()
    {
        fs::create_directories(Temp("catalog"));
        AddPackageToCatalog("Alpha", "V2.00");
        // Slow enough that the card is pulled while the package is still downloading.
        test::UpdateServerProcess server(
            temp_->Path().string(), Temp("catalog"),
            {"--fault", "Alpha_V2.00_EN.Zip=slow", "--slow-rate", "2000"});
        QVERIFY(server.Started());
        GlobalData().serverAddress = server.Address();
        InsertCard();
        ShowStartPage();
        auto* page = qobject_cast<CNetUpdateView*>(OpenJobPage("button2226"));
        QVERIFY(page != nullptr);
        page->findChild<QLineEdit*>("userEdit")->setText("tester");
        page->findChild<QLineEdit*>("passwordEdit")->setText("secret99");
        QTest::mouseClick(page->findChild<CButtonST*>("button2232"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->Session().pageState, PageState::ListShown, kRunTimeoutMs);
        QTest::mouseClick(page->findChild<CButtonST*>("button2233"), Qt::LeftButton);
        QCOMPARE(page->Session().pageState, PageState::Updating);

        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        PullCard();
        QTRY_COMPARE_WITH_TIMEOUT(page->Session().pageState, PageState::Idle, kChangeTimeoutMs);
        QVERIFY(!page->Session().RunActive());
        QVERIFY2(page->pageMessage.contains(kSerial), qPrintable(page->pageMessage));
        QCOMPARE(page->findChild<QTreeWidget*>("softwareList")->topLevelItemCount(), 0);
        // The stopped workers report nothing more: no final message, no write to the folder
        // that the card left behind.
        QTest::qWait(500);
        QCOMPARE(answerer.Count(), 0);
        QVERIFY(!fs::exists(cardFolder_ + "Brindlemar"));
    }
};

} // namespace korvex

QTEST_MAIN(korvex::CardMountTest)
#include "card_mount_test.moc"
