#pragma once

#include <string>

#include "app/parent_view.h"
#include "online/net_update_session.h"
#include "online/update_client.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvex {

// The online update page: signs in on the update server, lists the vehicle software of the
// selected card with the newer versions the server offers, and downloads and installs the
// checked ones. The decisions live in NetUpdateSession; this page shows them, forwards the
// user's actions and the workers' reports to it, and drives the UpdateClient.
class CNetUpdateView : public CParentView {
    Q_OBJECT

public:
    explicit CNetUpdateView(CMainFrame* frame);
    ~CNetUpdateView() override;

    // Fills the page for the selected card: remembered sign-in, device selector, the card's
    // software and the device's own row. Reads the card on the UI thread.
    void RefreshPage();

    const NetUpdateSession& Session() const { return session_; }

protected:
    void OnMessage(const Message& message) override;
    void OnClose() override;
    void OnDraw(QPainter& painter) override;

private:
    void CreateControls();
    void CreateSoftwareList();

    void FillDeviceSelector();
    // Reads the active card's software and settings into the rows.
    void LoadActiveCard();
    // Stops whatever worker the current state has running.
    void StopRunningWork();
    // Shows the rows, the controls of the state and the page message.
    void ShowSession();
    void ShowRows();
    void ShowControls();

    void OnSignIn();
    // Enter in a sign-in field: signs in when the sign-in button is offered.
    void SignInFromKeyboard();
    void OnDeviceSelected();
    void OnRowClicked(QTreeWidgetItem* item);
    void OnCardChanged();
    void OnServerStatus(const Message& message);

    void OnUpdate();
    void StartRunWorkers();
    void OnDownloadDone();
    void OnInstallDone();
    void RetryFailedDownloads();
    void FinishRun();
    bool AskYesNo(std::uint32_t textId);

    UpdateClient client_;
    NetUpdateSession session_;
    std::string selectorSerial_; // serial chosen in the device selector
    std::string activeSerial_;   // serial whose software the rows show

    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* rememberCheck_ = nullptr;
    QComboBox* deviceSelector_ = nullptr;
    QGroupBox* infoGroup_ = nullptr;
    QTreeWidget* softwareList_ = nullptr;
    CButtonST* signInButton_ = nullptr;
    CButtonST* updateButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    bool suppressListNotify_ = false;
};

} // namespace korvex
