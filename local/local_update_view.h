#pragma once

#include "app/parent_view.h"
#include "local/local_install_worker.h"
#include "local/local_package.h"
#include "local/package_scan_worker.h"

#include <QString>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;

namespace korvex {

class CButtonST;

// The page that installs packages lying in a folder on the PC onto the chosen device's card.
// The user picks a folder; a worker scans it for packages while the page stays responsive;
// the list shows their titles with check boxes; the install button installs the checked ones
// on a second worker. The page draws, forwards the user's actions to the engine and shows
// what the workers post; it never waits for them.
class CLocalUpdateView : public CParentView {
    Q_OBJECT

public:
    static constexpr int kPageId = 2126;

    explicit CLocalUpdateView(CMainFrame* frame);
    ~CLocalUpdateView() override;

    // What the browse button does once the folder dialog returned a folder: a folder other
    // than the current one replaces the list with the packages found in it (scanned on the
    // worker); the same folder again changes nothing.
    void ChooseFolder(const QString& folder);

    // Refills the device selector from the card list and settles the selected serial; without
    // a card the page says so and hides the install button.
    void FillDeviceSelector();
    // Starts the scan of the folder; the list is filled when the worker is done.
    void ScanPackageFolder(const QString& folder);
    // Lists the found packages, every one checked.
    void FillPackageList();
    // Recomputes the selected total and the space left, and repaints.
    void UpdateSizeDisplay();

    // The values the page paints beside its labels.
    const QString& InfoText() const { return infoText_; }
    const QString& SelectedTotalText() const { return selectedTotalText_; }
    const QString& RemainingText() const { return remainingText_; }
    const QString& CurrentPackageText() const { return currentPackageText_; }
    const LocalPackageList& Packages() const { return packages_; }
    bool Installing() const { return installer_.Busy(); }
    bool Scanning() const { return scanner_.Scanning(); }

protected:
    void OnMessage(const Message& message) override;
    void OnDraw(QPainter& painter) override;

private:
    void CreateControls();
    void Browse();
    void OnItemChanged(QListWidgetItem* item);
    void OnSelectAll(bool checked);
    void OnDeviceChanged();
    void OnCardsChanged();
    void StartInstalling();
    void OnScanProgress(std::int64_t examined, std::int64_t total);
    void OnScanDone(std::int64_t number);
    void OnPackageStarted(const Message& message);
    void OnBytesCopied(std::int64_t bytes);
    void OnInstallDone(std::int64_t processed);
    void ShowFinalMessage(const std::vector<InstallFailure>& failures);
    void RefreshPageMessage();
    void ResetProgressBar();
    void SetButtonsEnabled(bool enabled);
    void ClearList();
    LocalPackageList CheckedPackages() const;
    int CheckedCount() const;

    CButtonST* browseButton_ = nullptr;
    QLineEdit* folderBox_ = nullptr;
    QCheckBox* selectAllBox_ = nullptr;
    QListWidget* packageList_ = nullptr;
    QComboBox* deviceSelector_ = nullptr;
    CButtonST* installButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;

    QString folder_;
    QString infoText_;
    QString selectedTotalText_ = QStringLiteral("0 KB");
    QString remainingText_ = QStringLiteral("---");
    bool notEnoughSpace_ = false;
    bool bulkUpdate_ = false;
    QString selectedSerial_;
    QString currentPackageText_;
    bool noDevice_ = false;

    LocalPackageList packages_; // the list's items refer to these by position
    PackageScanWorker scanner_;
    std::int64_t scanExamined_ = 0;
    std::int64_t scanTotal_ = 0;
    LocalInstallWorker installer_;
    std::uint64_t packageSize_ = 0;   // size of the package being installed
    std::uint64_t packageCopied_ = 0; // bytes of it copied so far
};

} // namespace korvex
