/*
 * Lets the user pick a detected card, lists the vehicle software on it with a check box per row,
 * and deletes the checked rows on a worker after a confirmation. Checked rows are put in the run's
 * queue. The worker's WM_DELETE_STATUS reports set the page message, and the finished report
 * reloads the inventory. Two flags drive the controls: busy_ is true while the page follows a run,
 * and workerActive_ while a started worker has not sent its final report. A card change clears
 * busy_ and requests a stop, but workerActive_ stays set until that report arrives. loadedSerial_
 * names the card the list shows; selectedSerial_ names the one in the selector.
 */
#include "deletion/car_file_del_view.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QTreeWidget>

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/page_text.h"
#include "app/qt_resources.h"
#include "card/card_layout.h"
#include "card/inventory.h"
#include "deletion/deletion_texts.h"
#include "widgets/button_st.h"

namespace korvex {

namespace {

constexpr std::uint32_t kDeleteImageId = 143;
constexpr std::uint32_t kDeleteCaptionId = 206;
constexpr std::uint32_t kSelectorLabelId = 147;
constexpr std::uint32_t kNoDeviceId = 170;
using deletion_text::kConfirmId;
using deletion_text::kFailedId;
using deletion_text::kFinishedId;
constexpr std::uint32_t kStartedId = 211;
// The delete button was pressed with no row checked.
constexpr std::uint32_t kNothingCheckedId = 1184;
using deletion_text::kRowDoneSuffixId;

// The list's columns: header text and width. Column 0 holds only the check box.
constexpr ListColumn kColumns[] = {{177, 50}, {178, 150}, {179, 100}, {207, 100}};
enum ColumnIndex { kCheckColumn = 0, kMakeColumn = 1, kVersionColumn = 2, kLanguageColumn = 3 };

} // namespace

CCarFileDelView::CCarFileDelView(CMainFrame* frame) : CParentView(frame), run_(Target())
{
    CreateDeviceSelector();
    CreateSoftwareList();
    CreateDeleteButton();
}

CCarFileDelView::~CCarFileDelView()
{
    // The run is also stopped and awaited here, for a page destroyed without OnClose.
    run_.StopAndWait();
}

void CCarFileDelView::CreateDeviceSelector()
{
    deviceSelector_ = CreateCardSelector(QRect(100, 210, 150, 20));
    connect(deviceSelector_, &QComboBox::activated, this, &CCarFileDelView::OnDeviceChanged);
}

void CCarFileDelView::CreateSoftwareList()
{
    softwareList_ = CreateReportList(QRect(335, 50, 400, 365), kColumns, Qt::ScrollBarAsNeeded);
    connect(softwareList_, &QTreeWidget::itemClicked, this, &CCarFileDelView::OnRowClicked);
}

void CCarFileDelView::CreateDeleteButton()
{
    deleteButton_ =
        CreatePictureButton(font13, kDeleteImageId, kDeleteCaptionId, QRect(130, 432, 130, 40));
    deleteButton_->setObjectName(QStringLiteral("button2235"));
    connect(deleteButton_, &CButtonST::clicked, this, &CCarFileDelView::OnDelete);
}

// Fills the selector, giving ListCardSerials the serial last loaded. It then loads the returned
// card's inventory into the shared data and the list, and sets the message and the controls by
// whether any card is present.
void CCarFileDelView::LoadSelectedCard()
{
    FillSerialSelector();
    loadedSerial_ = selectedSerial_;
    RefreshInventory(GlobalData(), loadedSerial_);
    FillSoftwareList();
    ApplyCardState();
}

void CCarFileDelView::FillSerialSelector()
{
    selectedSerial_ = ListCardSerials(deviceSelector_, loadedSerial_);
}

void CCarFileDelView::FillSoftwareList()
{
    // Rebuilt from GlobalData().installedMakes, so RefreshInventory must have run for the wanted
    // serial first; every check is lost.
    softwareList_->clear();
    for (const DeletionRow& row : DeletionRowsFor(GlobalData().installedMakes)) {
        auto* item = new QTreeWidgetItem(softwareList_,
                                         QStringList{QString(), QString::fromStdString(row.make),
                                                     QString::fromStdString(row.version),
                                                     QString::fromStdString(row.language)});
        // A click anywhere on the row toggles its box (OnRowClicked), the box itself included.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        // Setting a check state still draws the box without the user-checkable flag, so
        // OnRowClicked alone changes it.
        item->setCheckState(kCheckColumn, Qt::Unchecked);
    }
}

void CCarFileDelView::OnDeviceChanged()
{
    selectedSerial_ = deviceSelector_->currentText().toStdString();
    // Reloads only when another serial was picked, so choosing the same card again keeps the
    // user's checks.
    if (selectedSerial_ != loadedSerial_) {
        loadedSerial_ = selectedSerial_;
        RefreshInventory(GlobalData(), loadedSerial_);
        FillSoftwareList();
    }
    update();
}

void CCarFileDelView::OnRowClicked(QTreeWidgetItem* row)
{
    if (row != nullptr) {
        const bool checked = row->checkState(kCheckColumn) == Qt::Checked;
        row->setCheckState(kCheckColumn, checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Reads the texts back from the list in list order, so the queued rows are exactly what the user
// saw checked.
std::vector<DeletionRow> CCarFileDelView::CheckedRows() const
{
    std::vector<DeletionRow> rows;
    for (int i = 0; i < softwareList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = softwareList_->topLevelItem(i);
        if (item->checkState(kCheckColumn) == Qt::Checked) {
            rows.push_back({item->text(kMakeColumn).toStdString(),
                            item->text(kVersionColumn).toStdString(),
                            item->text(kLanguageColumn).toStdString()});
        }
    }
    return rows;
}

void CCarFileDelView::OnDelete()
{
    // The worker of a run stopped by a card change may still be finishing its row; its queue
    // is not to be refilled until it has reported its end.
    if (workerActive_) {
        return;
    }
    // Kept to detect a card change during the question below. The message box's exec runs an event
    // loop in which OnCardsChanged can replace loadedSerial_.
    const std::string listedSerial = loadedSerial_;
    // Zero rows queued means none was checked.
    if (QueueCheckedRows(CheckedRows(), run_.Queue()) == 0) {
        ShowError(kNothingCheckedId);
        return;
    }
    if (!ConfirmDeletion()) {
        return;
    }
    if (loadedSerial_ != listedSerial) {
        // The cards changed while the question was open and the list now shows another card:
        // the rows the user confirmed were the other card's, and must not be deleted here.
        run_.Queue().Clear();
        return;
    }
    // The worker acts on this card, so the shared selection is set to it; workers read
    // selectedSerial.
    GlobalData().selectedSerial = selectedSerial_;
    const std::string drive = GlobalData().cardList.DriveForSerial(selectedSerial_);
    if (drive.empty()) {
        // The card went away before its removal was reported; never build paths without it.
        pageMessage = ResourceString(kNoDeviceId);
        update();
        return;
    }
    // The flags are set only when Start returned 1; otherwise the controls stay usable.
    const bool started = StartDeletionWorker(VehiclesFolder(drive)) == 1;
    busy_ = started;
    workerActive_ = started;
    ApplyControlState();
}

bool CCarFileDelView::ConfirmDeletion()
{
    // Any answer but Yes cancels, including closing the box.
    QMessageBox box(QMessageBox::NoIcon, QString(), ResourceString(kConfirmId),
                    QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
}

int CCarFileDelView::StartDeletionWorker(const std::string& vehiclesRoot)
{
    // Both texts are looked up here on the UI thread before the worker starts.
    return run_.Start(vehiclesRoot, {ResourceString(kRowDoneSuffixId).toStdString(),
                                     ResourceString(deletion_text::kFilesLeftId).toStdString()});
}

void CCarFileDelView::OnMessage(const Message& message)
{
    if (message.id == WM_DELETE_STATUS) {
        OnDeleteStatus(message);
    } else if (message.id == WM_CARD_CHANGED) {
        OnCardsChanged();
    }
}

void CCarFileDelView::OnDeleteStatus(const Message& message)
{
    // Finished and failed are the final reports; either one clears workerActive_, even for a run
    // the page no longer follows.
    const bool finalReport = message.wParam == kDeleteFinished || message.wParam == kDeleteFailed;
    if (finalReport) {
        workerActive_ = false;
    }
    // The reports of a run that a card change has stopped only free the controls: the page
    // already shows the new card.
    if (busy_) {
        switch (message.wParam) {
        case kDeleteStarted:
            pageMessage = ResourceString(kStartedId);
            break;
        case kDeleteRowDone:
            pageMessage = QString::fromStdString(message.text);
            break;
        case kDeleteFinished:
            // Deleted rows leave the list only once the inventory has been read from the card
            // again.
            RefreshInventory(GlobalData(), loadedSerial_);
            FillSoftwareList();
            pageMessage = ResourceString(kFinishedId);
            break;
        case kDeleteFailed:
            pageMessage = ResourceString(kFailedId);
            break;
        default:
            // An unexpected wParam clears the message rather than leave an old one shown.
            pageMessage.clear();
            break;
        }
        // busy_ stays true through the started and row-done reports and falls on the final one.
        busy_ = !finalReport;
    }
    // Runs for every report, so the controls unlock as soon as workerActive_ falls.
    ApplyControlState();
    update();
}

void CCarFileDelView::OnCardsChanged()
{
    // Disabled at once; ApplyCardState below enables it again only with a card present and no
    // worker active.
    deleteButton_->setEnabled(false);
    FillSerialSelector();
    // Only a change of the listed card stops a run; a card arriving or leaving while the same card
    // stays selected keeps both the run and the list.
    if (selectedSerial_ != loadedSerial_) {
        if (busy_) {
            // Only a stop is requested here. workerActive_ stays set, so the controls remain
            // locked until the worker's final report.
            run_.RequestStop();
            busy_ = false;
        }
        softwareList_->clear();
        // An empty serial means no card is left, so the list stays empty and no inventory is read.
        if (!selectedSerial_.empty()) {
            RefreshInventory(GlobalData(), selectedSerial_);
            FillSoftwareList();
        }
        loadedSerial_ = selectedSerial_;
    }
    ApplyCardState();
    update();
}

void CCarFileDelView::ApplyCardState()
{
    if (GlobalData().cardList.Count() > 0) {
        pageMessage.clear();
    } else {
        pageMessage = ResourceString(kNoDeviceId);
    }
    ApplyControlState();
}

void CCarFileDelView::ApplyControlState()
{
    const bool cardPresent = GlobalData().cardList.Count() > 0;
    // The controls are usable only with a card present, no run being followed and no worker still
    // ending.
    const bool usable = cardPresent && !busy_ && !workerActive_;
    // Without a card the button is hidden, not merely disabled.
    deleteButton_->setVisible(cardPresent);
    deleteButton_->setEnabled(usable);
    deviceSelector_->setEnabled(usable);
    softwareList_->setEnabled(usable);
}

void CCarFileDelView::OnClose()
{
    // The program ends here; a running worker finishes the row in hand first, so no file is
    // left half-handled and no thread outlives the window.
    run_.StopAndWait();
    CParentView::OnClose();
}

void CCarFileDelView::OnDraw(QPainter& painter)
{
    painter.setFont(font16A);
    painter.setPen(Qt::black);
    DrawLine(painter, TextRect(60, 180, 220, 196), Qt::AlignLeft, ResourceString(kSelectorLabelId));
    // The message line is drawn only when set; the selector label is drawn every time.
    if (!pageMessage.isEmpty()) {
        painter.setFont(font16B);
        painter.setPen(Qt::white);
        DrawCentredLine(painter, TextRect(230, 500, 530, 518), pageMessage);
    }
}

} // namespace korvex
