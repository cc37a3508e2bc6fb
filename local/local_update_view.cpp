/*
 * Runs the page that installs packages from a PC folder: its widgets, built once in the
 * constructor, pass the user's actions to session_ and the two workers, and the workers' posted
 * messages come back through OnMessage to the session as well. After each change the page either
 * recomputes the size texts (UpdateSizeDisplay) or copies the session's state onto the controls
 * (ShowState), and both end in a repaint. OnDraw paints the fixed labels of kFixedTexts, then the
 * cached size values and the session's status line. bulkUpdate_ mutes the list's change signals
 * while the page rewrites items itself, so only the user's clicks reach the session.
 */
#include "local/local_update_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/page_text.h"
#include "app/qt_resources.h"
#include "local/local_update_texts.h"
#include "widgets/button_st.h"

namespace korvex {
namespace {

constexpr std::uint32_t kInstallCaptionId = 130;
constexpr std::uint32_t kSelectAllCaptionId = 132;
constexpr std::uint32_t kBrowseCaptionId = 140;
constexpr std::uint32_t kInstallImageId = 144;
constexpr std::uint32_t kNoImageId = 0; // no bitmap has it: the browse button shows none

// A text the page paints: its string id, rectangle (left, top, right, bottom) and layout.
enum class Layout { Left, Wrapped, Right };
enum class FontSize { Size13, Size14 };
// Only the entry drawn on the dark band sets white; every other entry keeps the default black.
struct FixedText {
    std::uint32_t id;
    QRect rect;
    FontSize font;
    Layout layout;
    bool white = false;
};

// OnDraw paints these in array order on every paint; the last entry is the caption beside the
// select-all box, sharing kSelectAllCaptionId.
const FixedText kFixedTexts[] = {
    {138, TextRect(37, 107, 177, 125), FontSize::Size14, Layout::Left},
    {144, TextRect(54, 127, 174, 144), FontSize::Size13, Layout::Left},
    {146, TextRect(54, 147, 174, 163), FontSize::Size13, Layout::Left},
    {145, TextRect(54, 167, 174, 183), FontSize::Size13, Layout::Left},
    {141, TextRect(37, 206, 137, 224), FontSize::Size14, Layout::Left},
    {150, TextRect(54, 238, 314, 276), FontSize::Size13, Layout::Wrapped},
    {151, TextRect(54, 274, 314, 312), FontSize::Size13, Layout::Wrapped},
    {152, TextRect(54, 314, 314, 352), FontSize::Size13, Layout::Wrapped},
    {153, TextRect(54, 354, 314, 412), FontSize::Size13, Layout::Wrapped},
    {1104, TextRect(20, 404, 300, 424), FontSize::Size13, Layout::Wrapped},
    // Beside the progress bar, on the dark band along the bottom: drawn white to be read, and
    // ending a few pixels short of the bar so that it does not touch its border.
    {139, TextRect(20, 480, 96, 500), FontSize::Size14, Layout::Right, true},
    {133, TextRect(322, 50, 482, 66), FontSize::Size14, Layout::Left},
    {142, TextRect(322, 107, 462, 123), FontSize::Size14, Layout::Left},
    {134, TextRect(322, 162, 462, 178), FontSize::Size14, Layout::Left},
    {kSelectAllCaptionId, TextRect(656, 175, 724, 193), FontSize::Size13, Layout::Left},
};

// Wrapped texts break words inside their full rectangle; Right and Left stay on one line, and Left
// shares the default return below the switch.
int AlignmentOf(Layout layout)
{
    switch (layout) {
    case Layout::Wrapped:
        return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    case Layout::Right:
        return Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine;
    case Layout::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
}

} // namespace

CLocalUpdateView::CLocalUpdateView(CMainFrame* frame)
    : CParentView(frame), session_(LibraryText), scanner_(Target()),
      installer_(Target(), LibraryText)
{
    setObjectName(QStringLiteral("page%1").arg(kPageId));
    CreateControls();
    // Settles the session's serial against the current card list before it is published on the
    // next line; the changed flag it returns is not used here.
    FillDeviceSelector();
    GlobalData().selectedSerial = session_.SelectedSerial();
    // The card's free space shows from the start, before any folder is chosen.
    UpdateSizeDisplay();
}

CLocalUpdateView::~CLocalUpdateView() = default;

void CLocalUpdateView::CreateControls()
{
    // kNoImageId leaves the browse button with its caption only.
    browseButton_ =
        CreatePictureButton(font13, kNoImageId, kBrowseCaptionId, QRect(644, 72, 80, 24));
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    browseButton_->SetFlatLook(false);
    connect(browseButton_, &CButtonST::clicked, this, &CLocalUpdateView::Browse);

    folderBox_ = new QLineEdit(this);
    folderBox_->setObjectName(QStringLiteral("folderBox"));
    folderBox_->setGeometry(334, 72, 290, 24);
    // Display only: the folder changes just through Browse and ChooseFolder.
    folderBox_->setEnabled(false);

    deviceSelector_ = CreateCardSelector(QRect(334, 128, 185, 20));
    // activated is emitted for the user's choice, not for the clear and setCurrentIndex in
    // FillDeviceSelector, so refilling the selector does not come back here.
    connect(deviceSelector_, &QComboBox::activated, this, &CLocalUpdateView::OnDeviceChanged);

    selectAllBox_ = CreateCheckBox(QStringLiteral("selectAllBox"), QPoint(640, 173));
    connect(selectAllBox_, &QCheckBox::clicked, this, &CLocalUpdateView::OnSelectAll);

    packageList_ = new QListWidget(this);
    packageList_->setObjectName(QStringLiteral("packageList"));
    packageList_->setGeometry(336, 192, 388, 220);
    packageList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // itemChanged also fires for check states the page sets itself; OnItemChanged skips those
    // through bulkUpdate_.
    connect(packageList_, &QListWidget::itemChanged, this, &CLocalUpdateView::OnItemChanged);
    connect(packageList_, &QListWidget::currentItemChanged, this,
            &CLocalUpdateView::OnCurrentItemChanged);

    installButton_ =
        CreatePictureButton(font13, kInstallImageId, kInstallCaptionId, QRect(130, 432, 130, 40));
    installButton_->setObjectName(QStringLiteral("installButton"));
    connect(installButton_, &CButtonST::clicked, this, &CLocalUpdateView::StartInstalling);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setGeometry(100, 480, 580, 20);
    progressBar_->setTextVisible(false);
}

bool CLocalUpdateView::FillDeviceSelector()
{
    // The session decides the serial first; the selector is then rebuilt from the same card list
    // and pointed at that serial.
    const bool changed = session_.SettleCard(GlobalData().cardList);
    deviceSelector_->clear();
    for (const CardInfo& card : GlobalData().cardList.Cards()) {
        deviceSelector_->addItem(QString::fromStdString(card.serial));
    }
    const QString serial = QString::fromStdString(session_.SelectedSerial());
    // Exact, case-sensitive match; when the serial is not listed findText gives -1 and the
    // selector shows no item.
    deviceSelector_->setCurrentIndex(
        deviceSelector_->findText(serial, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    return changed;
}

void CLocalUpdateView::Browse()
{
    const QString folder = QFileDialog::getExistingDirectory(
        Frame(), QStringLiteral("Open:"), QString::fromStdString(session_.Folder()),
        QFileDialog::ShowDirsOnly);
    // The dialog returns an empty string when the user cancels it.
    if (!folder.isEmpty()) {
        ChooseFolder(folder);
    }
}

void CLocalUpdateView::ChooseFolder(const QString& folder)
{
    // The session refuses the folder already chosen, so the list and any running scan are kept as
    // they are.
    if (!session_.ChooseFolder(folder.toStdString())) {
        return;
    }
    folderBox_->setText(folder);
    // Empties the list at once so the old folder's titles are not shown while the new scan runs.
    ClearList();
    ScanPackageFolder(folder);
}

void CLocalUpdateView::ScanPackageFolder(const QString& folder)
{
    // Start stops a scan still running and drops its result; the returned number is not kept,
    // since TakeResult compares against the worker's own latest number.
    scanner_.Start(folder.toStdString(), ScanSettingsForSystemLanguage());
    session_.ScanStarted();
    ShowState();
}

void CLocalUpdateView::OnScanDone(std::int64_t number)
{
    // wParam carries the scan's number; TakeResult gives nothing for a scan replaced by a newer
    // one or one already taken.
    auto packages = scanner_.TakeResult(number);
    if (!packages) {
        return; // a scan that a newer one replaced
    }
    session_.ScanEnded(std::move(*packages));
    FillPackageList();
}

void CLocalUpdateView::FillPackageList()
{
    ClearList();
    // Adding items and setting their check states emit list signals; the flag keeps them from
    // writing back to the session while rows are rebuilt in session order.
    bulkUpdate_ = true;
    const LocalPackageList& packages = session_.Packages();
    for (std::size_t i = 0; i < packages.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(packages[i].title));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(session_.IsChecked(i) ? Qt::Checked : Qt::Unchecked);
        packageList_->addItem(item);
    }
    bulkUpdate_ = false;
    UpdateSizeDisplay();
}

void CLocalUpdateView::OnItemChanged(QListWidgetItem* item)
{
    // Row i is the session's package i because FillPackageList adds the packages in the session's
    // order.
    if (item == nullptr || bulkUpdate_) {
        return;
    }
    session_.SetChecked(static_cast<std::size_t>(packageList_->row(item)),
                        item->checkState() == Qt::Checked);
    UpdateSizeDisplay();
}

void CLocalUpdateView::OnCurrentItemChanged(QListWidgetItem* item)
{
    if (item != nullptr && !bulkUpdate_) {
        // The repaint shows the session's InfoText for the newly current package.
        session_.ShowInfoOf(static_cast<std::size_t>(packageList_->row(item)));
        update();
    }
}

// The session is told once, then the rows are rewritten under bulkUpdate_ so their itemChanged
// signals do not call SetChecked row by row; the rows are also deselected.
void CLocalUpdateView::OnSelectAll(bool checked)
{
    session_.CheckAll(checked);
    bulkUpdate_ = true;
    for (int i = 0; i < packageList_->count(); ++i) {
        QListWidgetItem* item = packageList_->item(i);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        item->setSelected(false);
    }
    bulkUpdate_ = false;
    UpdateSizeDisplay();
}

void CLocalUpdateView::OnDeviceChanged()
{
    // ChooseCard reports whether the serial changed; only then is it published and the list
    // rebuilt with the session's check marks.
    if (session_.ChooseCard(deviceSelector_->currentText().toStdString())) {
        SelectedSerialChanged();
    }
    // Recomputed in every case, because the space left belongs to the chosen card.
    UpdateSizeDisplay();
}

void CLocalUpdateView::OnCardsChanged()
{
    // ShowState, reached through UpdateSizeDisplay below, sets the button's enabled state again
    // from the session.
    installButton_->setEnabled(false);
    if (FillDeviceSelector()) {
        SelectedSerialChanged();
    }
    UpdateSizeDisplay();
}

void CLocalUpdateView::SelectedSerialChanged()
{
    GlobalData().selectedSerial = session_.SelectedSerial();
    FillPackageList();
}

void CLocalUpdateView::UpdateSizeDisplay()
{
    // The texts are cached here so OnDraw does not ask the session for sizes on each paint;
    // notEnoughSpace_ turns the remaining text red.
    const SizeDisplay display = session_.Sizes(GlobalData().cardList);
    selectedTotalText_ = QString::fromStdString(display.selectedText);
    remainingText_ = QString::fromStdString(display.remainingText);
    notEnoughSpace_ = display.notEnoughSpace;
    ShowState();
}

void CLocalUpdateView::StartInstalling()
{
    LocalInstallJob job;
    // PrepareInstall fills job and returns why it refuses; the job is moved to the installer only
    // when the refusal is None.
    const LocalInstallRefusal refusal = session_.PrepareInstall(GlobalData().cardList, job);
    if (refusal == LocalInstallRefusal::None && installer_.Start(std::move(job))) {
        session_.InstallStarted();
        ShowState();
    } else if (const std::uint32_t id = RefusalTextId(refusal); id != 0) {
        ShowError(id);
    }
}

void CLocalUpdateView::OnMessage(const Message& message)
{
    // Cases that return skip the ShowState at the end because their handlers reach ShowState
    // themselves (a stale scan result changes nothing); unknown messages return untouched.
    switch (message.id) {
    case WM_CARD_CHANGED:
        OnCardsChanged();
        return;
    case WM_LOCAL_SCAN_PROGRESS:
        // wParam is the number of packages examined, lParam the number to examine.
        session_.OnScanProgress(message.wParam, message.lParam);
        break;
    case WM_LOCAL_SCAN_DONE:
        OnScanDone(message.wParam);
        return;
    case WM_LOCAL_PACKAGE_STARTED:
        session_.OnPackageStarted(message.text, static_cast<std::uint64_t>(message.lParam));
        break;
    case WM_LOCAL_BYTES_COPIED:
        session_.OnBytesCopied(static_cast<std::uint64_t>(message.lParam));
        break;
    case WM_LOCAL_VERIFYING:
        session_.OnVerifying();
        break;
    case WM_LOCAL_PACKAGE_DONE:
        session_.OnPackageDone();
        break;
    case WM_LOCAL_INSTALL_DONE:
        OnInstallDone(message.wParam);
        return;
    default:
        return;
    }
    ShowState();
}

void CLocalUpdateView::OnInstallDone(std::int64_t processed)
{
    const LocalRunEnd end = session_.OnInstallDone(processed, installer_.Finish());
    // The run has used space on the card.
    UpdateSizeDisplay();
    if (end.showMessage) {
        ShowFinalMessage(end);
    }
}

void CLocalUpdateView::ShowFinalMessage(const LocalRunEnd& end)
{
    // A Warning icon is used as soon as any package failed.
    const QMessageBox::Icon icon =
        end.failures.empty() ? QMessageBox::Information : QMessageBox::Warning;
    QMessageBox box(icon, QApplication::applicationDisplayName(),
                    RunEndText(local_update_text::kFinishedId, end.failures), QMessageBox::Ok,
                    this);
    // Modal: runs a nested event loop until the user closes the box.
    box.exec();
}

void CLocalUpdateView::ShowState()
{
    selectAllBox_->setChecked(session_.AllChecked());
    // Hidden without a device; disabled, like the close button, while a run is in progress, so the
    // page cannot be left mid-install.
    installButton_->setVisible(session_.HaveDevice());
    installButton_->setEnabled(!session_.Installing());
    closeButton->setEnabled(!session_.Installing());
    const ProgressBarState bar = session_.Bar();
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a fraction.
    progressBar_->setRange(0, bar.maximum);
    progressBar_->setValue(bar.value);
    pageMessage = QString::fromStdString(session_.PageMessage());
    update();
}

void CLocalUpdateView::ClearList()
{
    // clear emits currentItemChanged and itemChanged signals that must not reach the session.
    bulkUpdate_ = true;
    packageList_->clear();
    bulkUpdate_ = false;
}

void CLocalUpdateView::OnDraw(QPainter& painter)
{
    // Restored on the last line so the painter leaves with the font it came with.
    const QFont previous = painter.font();
    painter.setPen(Qt::black);
    for (const FixedText& text : kFixedTexts) {
        painter.setFont(text.font == FontSize::Size14 ? font14 : font13);
        painter.setPen(text.white ? Qt::white : Qt::black);
        const QString words = ResourceString(text.id);
        // Wrapped texts use their whole rectangle; single-line texts pass through LineRect with
        // the font just set.
        const QRect rect =
            text.layout == Layout::Wrapped ? text.rect : LineRect(painter, text.rect, words);
        painter.drawText(rect, AlignmentOf(text.layout), words);
    }

    painter.setFont(font13);
    painter.setPen(Qt::black);
    // The values may run on to the right up to the column of the list: a total of 100 MB or
    // more does not fit in the 60 pixels beside its label.
    DrawLine(painter, TextRect(180, 127, 320, 143), Qt::AlignLeft, InfoText());
    DrawLine(painter, TextRect(180, 147, 320, 163), Qt::AlignLeft, selectedTotalText_);
    painter.setPen(notEnoughSpace_ ? QColor(Qt::red) : QColor(Qt::black));
    DrawLine(painter, TextRect(180, 167, 320, 183), Qt::AlignLeft, remainingText_);

    // The status line on the dark band at the bottom: one text, so that the page message and
    // the name of the package being installed never overlap.
    const StatusLine status = session_.Status();
    // The page message uses the larger font, other status texts the smaller.
    painter.setFont(status.pageMessage ? font14 : font13);
    painter.setPen(Qt::white);
    DrawCentredLine(painter, TextRect(50, 500, 750, 520), QString::fromStdString(status.text));
    painter.setFont(previous);
}

} // namespace korvex
