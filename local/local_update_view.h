#pragma once

#include "app/parent_view.h"
#include "local/local_install_worker.h"
#include "local/local_update_session.h"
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
// on a second worker. The page only draws: it forwards the user's actions and the workers'
// reports to its LocalUpdateSession, which decides, and shows what the session reports; it
// never waits for the workers.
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

    // Refills the device selector from the card list and lets the session settle the selected
    // serial; true when the serial changed.
    bool FillDeviceSelector();
    // Starts the scan of the folder; the list is filled when the worker is done.
    void ScanPackageFolder(const QString& folder);
    // Lists the found packages with the session's check marks.
    void FillPackageList();
    // Recomputes the selected total and the space left, and repaints.
    void UpdateSizeDisplay();

    // The values the page paints beside its labels.
    QString InfoText() const { return QString::fromStdString(session_.InfoText()); }
    const QString& SelectedTotalText() const { return selectedTotalText_; }
    const QString& RemainingText() const { return remainingText_; }
    QString CurrentPackageText() const { return QString::fromStdString(session_.CurrentPackage()); }
    const LocalPackageList& Packages() const { return session_.Packages(); }
    bool Installing() const { return session_.Installing(); }
    bool Scanning() const { return session_.Scanning(); }

protected:
    void OnMessage(const Message& message) override;
    void OnDraw(QPainter& painter) override;

private:
    void CreateControls();
    void Browse();
    void OnItemChanged(QListWidgetItem* item);
    void OnCurrentItemChanged(QListWidgetItem* item);
    void OnSelectAll(bool checked);
    void OnDeviceChanged();
    void OnCardsChanged();
    void StartInstalling();
    void OnScanDone(std::int64_t number);
    void OnInstallDone(std::int64_t processed);
    void ShowFinalMessage(const LocalRunEnd& end);
    void SelectedSerialChanged();
    // Shows the session's state: the select-all box, the buttons, the bar and the page
    // message; repaints.
    void ShowState();
    void ClearList();

    CButtonST* browseButton_ = nullptr;
    QLineEdit* folderBox_ = nullptr;
    QCheckBox* selectAllBox_ = nullptr;
    QListWidget* packageList_ = nullptr;
    QComboBox* deviceSelector_ = nullptr;
    CButtonST* installButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;

    QString selectedTotalText_ = QStringLiteral("0 KB");
    QString remainingText_ = QStringLiteral("---");
    bool notEnoughSpace_ = false;
    bool bulkUpdate_ = false; // the page itself rewrites the list's items

    LocalUpdateSession session_; // the list's item i shows the session's package i
    PackageScanWorker scanner_;
    LocalInstallWorker installer_;
};

} // namespace korvex
