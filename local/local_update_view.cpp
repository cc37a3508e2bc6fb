#include "local/local_update_view.h"

#include <algorithm>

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
#include "local/size_display.h"
#include "widgets/button_st.h"

namespace korvex {
namespace {

constexpr std::uint32_t kInstallCaptionId = 130;
constexpr std::uint32_t kSelectAllCaptionId = 132;
constexpr std::uint32_t kBrowseCaptionId = 140;
constexpr std::uint32_t kInstallImageId = 144;
constexpr std::uint32_t kNoImageId = 0; // no bitmap has it: the browse button shows none
constexpr std::uint32_t kNothingCheckedId = 154;
constexpr std::uint32_t kFinishedId = 157;
constexpr std::uint32_t kNoDeviceId = 170;
constexpr std::uint32_t kNotEnoughSpaceId = 1130;
constexpr std::uint32_t kVerifyingId = 1162;
constexpr std::uint32_t kScanningId = 1131;

// The progress bar counts in thousandths of the package, so that any 32-bit size fits.
constexpr int kBarSteps = 1000;

// A text the page paints: its string id, rectangle (left, top, right, bottom) and layout.
enum class Layout { Left, Wrapped, Right };
enum class FontSize { Size13, Size14 };
struct FixedText {
    std::uint32_t id;
    QRect rect;
    FontSize font;
    Layout layout;
    bool white = false;
};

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
    : CParentView(frame), scanner_(Target()), installer_(Target(), LibraryText)
{
    setObjectName(QStringLiteral("page%1").arg(kPageId));
    CreateControls();
    FillDeviceSelector();
    GlobalData().selectedSerial = selectedSerial_.toStdString();
}

CLocalUpdateView::~CLocalUpdateView() = default;

void CLocalUpdateView::CreateControls()
{
    browseButton_ =
        CreatePictureButton(font13, kNoImageId, kBrowseCaptionId, QRect(644, 72, 80, 24));
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    browseButton_->SetFlatLook(false);
    connect(browseButton_, &CButtonST::clicked, this, &CLocalUpdateView::Browse);

    folderBox_ = new QLineEdit(this);
    folderBox_->setObjectName(QStringLiteral("folderBox"));
    folderBox_->setGeometry(334, 72, 290, 24);
    folderBox_->setEnabled(false);

    deviceSelector_ = CreateCardSelector(QRect(334, 128, 185, 20));
    connect(deviceSelector_, &QComboBox::activated, this, &CLocalUpdateView::OnDeviceChanged);

    selectAllBox_ = new QCheckBox(this);
    selectAllBox_->setObjectName(QStringLiteral("selectAllBox"));
    selectAllBox_->setGeometry(640, 173, 13, 13);
    // The style's own indicator is a pixel larger than the box and would lose its right and
    // bottom edges.
    selectAllBox_->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: 12px; height: 12px; }"));
    connect(selectAllBox_, &QCheckBox::clicked, this, &CLocalUpdateView::OnSelectAll);

    packageList_ = new QListWidget(this);
    packageList_->setObjectName(QStringLiteral("packageList"));
    packageList_->setGeometry(336, 192, 388, 220);
    packageList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(packageList_, &QListWidget::itemChanged, this, &CLocalUpdateView::OnItemChanged);
    connect(packageList_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { OnItemChanged(current); });

    installButton_ =
        CreatePictureButton(font13, kInstallImageId, kInstallCaptionId, QRect(130, 432, 130, 40));
    installButton_->setObjectName(QStringLiteral("installButton"));
    connect(installButton_, &CButtonST::clicked, this, &CLocalUpdateView::StartInstalling);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setGeometry(100, 480, 580, 20);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
}

void CLocalUpdateView::FillDeviceSelector()
{
    const CardList& cards = GlobalData().cardList;
    noDevice_ = cards.Count() == 0;
    if (noDevice_) {
        selectedSerial_.clear();
        installButton_->hide();
    } else {
        for (const CardInfo& card : cards.Cards()) {
            deviceSelector_->addItem(QString::fromStdString(card.serial));
        }
        // The selector's own search: the first entry that begins with the serial, case ignored.
        int index = selectedSerial_.isEmpty()
                        ? -1
                        : deviceSelector_->findText(selectedSerial_, Qt::MatchStartsWith);
        if (index < 0) {
            index = 0;
            selectedSerial_ = deviceSelector_->itemText(0);
        }
        deviceSelector_->setCurrentIndex(index);
        installButton_->show();
    }
    RefreshPageMessage();
}

void CLocalUpdateView::Browse()
{
    const QString folder = QFileDialog::getExistingDirectory(Frame(), QStringLiteral("Open:"),
                                                             folder_, QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) {
        ChooseFolder(folder);
    }
}

void CLocalUpdateView::ChooseFolder(const QString& folder)
{
    if (folder == folder_) {
        return;
    }
    folder_ = folder;
    folderBox_->setText(folder);
    ClearList();
    packages_.clear();
    ScanPackageFolder(folder);
}

void CLocalUpdateView::ScanPackageFolder(const QString& folder)
{
    scanExamined_ = scanTotal_ = 0;
    scanner_.Start(folder.toStdString(), ScanSettingsForSystemLanguage());
    RefreshPageMessage();
}

void CLocalUpdateView::OnScanProgress(std::int64_t examined, std::int64_t total)
{
    if (!scanner_.Scanning()) {
        return; // a report of a scan whose result was taken or dropped
    }
    scanExamined_ = examined;
    scanTotal_ = total;
    if (!installer_.Busy()) {
        progressBar_->setRange(0, static_cast<int>(std::max<std::int64_t>(total, 1)));
        progressBar_->setValue(static_cast<int>(examined));
    }
    RefreshPageMessage();
}

void CLocalUpdateView::OnScanDone(std::int64_t number)
{
    auto packages = scanner_.TakeResult(number);
    if (!packages) {
        return; // a scan that a newer one replaced
    }
    packages_ = std::move(*packages);
    if (!installer_.Busy()) {
        ResetProgressBar();
    }
    RefreshPageMessage();
    if (!packages_.empty()) {
        FillPackageList();
    } else {
        selectAllBox_->setChecked(false);
        UpdateSizeDisplay();
    }
}

void CLocalUpdateView::FillPackageList()
{
    // The items arrive checked; the totals are brought up to date once at the end, as if each
    // check mark had been reported, and the info text is that of the last item.
    bulkUpdate_ = true;
    for (std::size_t i = 0; i < packages_.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(packages_[i].title));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        item->setCheckState(Qt::Checked);
        packageList_->addItem(item);
    }
    bulkUpdate_ = false;
    if (packageList_->count() > 0) {
        OnItemChanged(packageList_->item(packageList_->count() - 1));
    }
}

void CLocalUpdateView::OnItemChanged(QListWidgetItem* item)
{
    infoText_.clear();
    if (item == nullptr || bulkUpdate_) {
        return;
    }
    const auto index = item->data(Qt::UserRole).toULongLong();
    if (index < packages_.size()) {
        infoText_ = QString::fromStdString(packages_[index].infoText);
    }
    const int checked = CheckedCount();
    selectAllBox_->setChecked(checked != 0 && checked == packageList_->count());
    UpdateSizeDisplay();
}

void CLocalUpdateView::OnSelectAll(bool checked)
{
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
    selectedSerial_ = deviceSelector_->currentText();
    std::string& globalSerial = GlobalData().selectedSerial;
    if (selectedSerial_.toStdString() != globalSerial) {
        globalSerial = selectedSerial_.toStdString();
        ClearList();
        FillPackageList();
    }
    UpdateSizeDisplay();
}

void CLocalUpdateView::OnCardsChanged()
{
    installButton_->setEnabled(false);
    deviceSelector_->clear();
    FillDeviceSelector();
    std::string& globalSerial = GlobalData().selectedSerial;
    if (selectedSerial_.toStdString() != globalSerial) {
        globalSerial = selectedSerial_.toStdString();
        ClearList();
        selectAllBox_->setChecked(false);
        FillPackageList();
    }
    // A running install keeps the button disabled until it has ended.
    installButton_->setEnabled(!installer_.Busy());
    UpdateSizeDisplay();
}

void CLocalUpdateView::UpdateSizeDisplay()
{
    const std::string& serial = GlobalData().selectedSerial;
    const std::string drive =
        serial.empty() ? std::string() : GlobalData().cardList.DriveForSerial(serial);
    const SizeDisplay display = DescribeSizes(TotalSize(CheckedPackages()), drive);
    selectedTotalText_ = QString::fromStdString(display.selectedText);
    notEnoughSpace_ = display.notEnoughSpace;
    remainingText_ = notEnoughSpace_ ? ResourceString(kNotEnoughSpaceId)
                                     : QString::fromStdString(display.remainingText);
    update();
}

void CLocalUpdateView::StartInstalling()
{
    LocalInstallJob job;
    switch (PrepareLocalInstall(CheckedPackages(), GlobalData().selectedSerial,
                                GlobalData().cardList, job)) {
    case LocalInstallRefusal::NoDevice:
        ShowError(kNoDeviceId);
        return;
    case LocalInstallRefusal::NothingChecked:
        ShowError(kNothingCheckedId);
        return;
    case LocalInstallRefusal::NotEnoughSpace:
        ShowError(kNotEnoughSpaceId);
        return;
    case LocalInstallRefusal::None:
        break;
    }
    if (installer_.Start(std::move(job))) {
        SetButtonsEnabled(false);
    }
}

void CLocalUpdateView::OnMessage(const Message& message)
{
    switch (message.id) {
    case WM_CARD_CHANGED:
        OnCardsChanged();
        break;
    case WM_LOCAL_SCAN_PROGRESS:
        OnScanProgress(message.wParam, message.lParam);
        break;
    case WM_LOCAL_SCAN_DONE:
        OnScanDone(message.wParam);
        break;
    case WM_LOCAL_PACKAGE_STARTED:
        OnPackageStarted(message);
        break;
    case WM_LOCAL_BYTES_COPIED:
        OnBytesCopied(message.lParam);
        break;
    case WM_LOCAL_VERIFYING:
        currentPackageText_ = ResourceString(kVerifyingId) + " " + currentPackageText_;
        update();
        break;
    case WM_LOCAL_PACKAGE_DONE:
        progressBar_->setValue(kBarSteps);
        break;
    case WM_LOCAL_INSTALL_DONE:
        OnInstallDone(message.wParam);
        break;
    default:
        break;
    }
}

void CLocalUpdateView::OnPackageStarted(const Message& message)
{
    currentPackageText_ = QString::fromStdString(message.text);
    packageSize_ = static_cast<std::uint64_t>(message.lParam);
    packageCopied_ = 0;
    progressBar_->setRange(0, kBarSteps);
    progressBar_->setValue(0);
    update();
}

void CLocalUpdateView::OnBytesCopied(std::int64_t bytes)
{
    packageCopied_ += static_cast<std::uint64_t>(bytes);
    const std::uint64_t done = std::min(packageCopied_, packageSize_);
    progressBar_->setValue(packageSize_ == 0 ? kBarSteps
                                             : static_cast<int>(done * kBarSteps / packageSize_));
}

void CLocalUpdateView::OnInstallDone(std::int64_t processed)
{
    const std::vector<InstallFailure> failures = installer_.Finish();
    currentPackageText_.clear();
    ResetProgressBar();
    SetButtonsEnabled(true);
    update();
    if (processed > 0) {
        ShowFinalMessage(failures);
    }
}

void CLocalUpdateView::ShowFinalMessage(const std::vector<InstallFailure>& failures)
{
    const QMessageBox::Icon icon =
        failures.empty() ? QMessageBox::Information : QMessageBox::Warning;
    QMessageBox box(icon, QApplication::applicationDisplayName(), RunEndText(kFinishedId, failures),
                    QMessageBox::Ok, this);
    box.exec();
}

void CLocalUpdateView::RefreshPageMessage()
{
    if (scanner_.Scanning()) {
        pageMessage = ResourceString(kScanningId);
        if (scanTotal_ > 0) {
            pageMessage += QStringLiteral(" %1/%2").arg(scanExamined_).arg(scanTotal_);
        }
    } else if (noDevice_) {
        pageMessage = ResourceString(kNoDeviceId);
    } else {
        pageMessage.clear();
    }
    update();
}

void CLocalUpdateView::ResetProgressBar()
{
    progressBar_->setRange(0, kBarSteps);
    progressBar_->setValue(0);
}

void CLocalUpdateView::SetButtonsEnabled(bool enabled)
{
    closeButton->setEnabled(enabled);
    installButton_->setEnabled(enabled);
}

void CLocalUpdateView::ClearList()
{
    bulkUpdate_ = true;
    packageList_->clear();
    bulkUpdate_ = false;
}

LocalPackageList CLocalUpdateView::CheckedPackages() const
{
    LocalPackageList checked;
    for (int i = 0; i < packageList_->count(); ++i) {
        const QListWidgetItem* item = packageList_->item(i);
        const auto index = item->data(Qt::UserRole).toULongLong();
        if (item->checkState() == Qt::Checked && index < packages_.size()) {
            checked.push_back(packages_[index]);
        }
    }
    return checked;
}

int CLocalUpdateView::CheckedCount() const
{
    int count = 0;
    for (int i = 0; i < packageList_->count(); ++i) {
        count += packageList_->item(i)->checkState() == Qt::Checked ? 1 : 0;
    }
    return count;
}

void CLocalUpdateView::OnDraw(QPainter& painter)
{
    const QFont previous = painter.font();
    painter.setPen(Qt::black);
    for (const FixedText& text : kFixedTexts) {
        painter.setFont(text.font == FontSize::Size14 ? font14 : font13);
        painter.setPen(text.white ? Qt::white : Qt::black);
        painter.drawText(text.rect, AlignmentOf(text.layout), ResourceString(text.id));
    }

    painter.setFont(font13);
    painter.setPen(Qt::black);
    const int valueFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // The values may run on to the right up to the column of the list: a total of 100 MB or
    // more does not fit in the 60 pixels beside its label.
    painter.drawText(TextRect(180, 127, 320, 143), valueFlags, infoText_);
    painter.drawText(TextRect(180, 147, 320, 163), valueFlags, selectedTotalText_);
    painter.setPen(notEnoughSpace_ ? QColor(Qt::red) : QColor(Qt::black));
    painter.drawText(TextRect(180, 167, 320, 183), valueFlags, remainingText_);

    // The status line on the dark band at the bottom: the page message wins over the name of
    // the package being installed, so that the two never overlap.
    painter.setFont(pageMessage.isEmpty() ? font13 : font14);
    painter.setPen(Qt::white);
    DrawCentredLine(painter, TextRect(50, 500, 750, 520),
                    pageMessage.isEmpty() ? currentPackageText_ : pageMessage);
    painter.setFont(previous);
}

} // namespace korvex
