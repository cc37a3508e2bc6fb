#pragma once

#include <string>
#include <vector>

#include "app/parent_view.h"
#include "deletion/deletion_rows.h"
#include "deletion/deletion_run.h"

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvex {

// The page that deletes installed vehicle software from a card: a device selector, the card's
// inventory as one checkable row per make, version and language, and a delete button. After a
// confirmation the checked rows go to a deletion worker; its reports show below the buttons
// and, when it is done, the list is rebuilt from the card. Closing the page ends the program.
class CCarFileDelView : public CParentView {
    Q_OBJECT

public:
    explicit CCarFileDelView(CMainFrame* frame);
    ~CCarFileDelView() override;

    // The first fill, while the page is still hidden: the device selector from the card list,
    // then the selected card's inventory and the list. Reads the card on the UI thread.
    void LoadSelectedCard();

    // Lists the serials of the detected cards and selects the card the list shows when it is
    // still there, else the first card. No card leaves the selected serial empty.
    void FillSerialSelector();
    // Rebuilds the list, every row unchecked, from the inventory in the shared state.
    void FillSoftwareList();

protected:
    void OnMessage(const Message& message) override;
    void OnClose() override;
    void OnDraw(QPainter& painter) override;

private:
    void CreateDeviceSelector();
    void CreateSoftwareList();
    void CreateDeleteButton();

    void OnDeviceChanged();
    void OnRowClicked(QTreeWidgetItem* row);
    void OnDelete();
    void OnDeleteStatus(const Message& message);
    void OnCardsChanged();

    std::vector<DeletionRow> CheckedRows() const;
    bool ConfirmDeletion();
    int StartDeletionWorker(const std::string& vehiclesRoot);
    // The message and the controls for the current card list.
    void ApplyCardState();
    // Controls usable only with a card and while no worker is at work.
    void ApplyControlState();

    QComboBox* deviceSelector_ = nullptr;
    QTreeWidget* softwareList_ = nullptr;
    CButtonST* deleteButton_ = nullptr;
    std::string selectedSerial_; // the serial chosen in the device selector
    std::string loadedSerial_;   // the serial whose inventory the list shows
    // A run the page waits for: its reports show, its end rebuilds the list. A card change
    // gives up waiting (and stops the worker).
    bool busy_ = false;
    // A worker was started and its final report has not arrived yet. Until it has, no new run
    // may start: the worker still uses the queue.
    bool workerActive_ = false;
    DeletionRun run_;
};

} // namespace korvex
