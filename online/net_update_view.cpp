/*
 * The online update page's Qt view builds the sign-in fields, the card selector, the software
 * list, two picture buttons sharing one place and a progress bar. It passes each user action and
 * each worker message either to NetUpdateSession, which decides, or to client_, which runs the
 * login, download and install workers. After each step it calls ShowSession, which copies the
 * session's message, rows and control look onto the widgets. activeSerial_ is the card the session
 * works on, and selectorSerial_ is what the selector shows; a difference between them signals a
 * change of card. The session fills the client's queues before any worker is started, and the
 * workers are stopped before the page is closed or destroyed.
 */
#include "online/net_update_view.h"

#include <ctime>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QTreeWidget>

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/page_text.h"
#include "app/qt_resources.h"
#include "card/credentials.h"
#include "online/net_update_texts.h"
#include "online/sign_in_input.h"
#include "widgets/button_st.h"

namespace korvex {

namespace {

namespace text = net_update_text;

// Ids passed to ResourceString and CreatePictureButton for the fixed labels, the info group
// caption and the two buttons' images and captions.
constexpr std::uint32_t kHeadingId = 183;
constexpr std::uint32_t kUserLabelId = 174;
constexpr std::uint32_t kPasswordLabelId = 175;
constexpr std::uint32_t kRememberLabelId = 186;
constexpr std::uint32_t kSelectorLabelId = 142;
constexpr std::uint32_t kInfoGroupId = 228;
constexpr std::uint32_t kSignInImageId = 145;
constexpr std::uint32_t kSignInCaptionId = 184;
constexpr std::uint32_t kUpdateImageId = 142;
constexpr std::uint32_t kUpdateCaptionId = 185;

// setMaxLength also cuts text set by code, so a remembered user or password longer than these
// limits is shortened when RefreshPage shows it.
constexpr int kUserMaxLength = 64;
constexpr int kPasswordMaxLength = 48;

// The list's columns: header text and width. Column 0 holds only the check box.
constexpr ListColumn kColumns[] = {{177, 50}, {178, 100}, {207, 50},
                                   {179, 70}, {180, 70},  {181, 80}};

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Wall-clock seconds; the session receives them at the download's start and with each progress
// report, so only differences between them matter.
std::int64_t NowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// White text over a dark translucent panel that fits the text, so that it stays readable on
// the light parts of the background.
void DrawWhiteOnPanel(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    // The panel covers only the area the aligned, wrapped text takes up, clipped to rect, and
    // grows by 6 pixels on each side and 3 above and below; save/restore keeps the panel's brush
    // and empty pen from reaching the caller, who keeps the white pen.
    const QRect used = painter.boundingRect(rect, flags, text).intersected(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 32, 48, 190));
    painter.drawRoundedRect(used.adjusted(-6, -3, 6, 3), 4, 4);
    painter.restore();
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
}

void DrawCount(QPainter& painter, const QRect& rect, std::uint32_t labelId, int count)
{
    // Builds "<label>:<count>", for example "<label>:3"; it is elided to the rect's width so that
    // a long translation stays on one line.
    const QString line = QStringLiteral("%1:%2").arg(ResourceString(labelId)).arg(count);
    DrawWhiteOnPanel(painter, rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(line, Qt::ElideRight, rect.width()));
}

// The client's settings are read from the global data once, when the page is constructed.
UpdateClientSettings ClientSettings()
{
    UpdateClientSettings settings;
    settings.dataDir = GlobalData().dataDir;
    settings.resourceLangId = GlobalData().resourceLangId;
    settings.server = GlobalData().serverAddress;
    settings.caFile = GlobalData().caFile;
    settings.texts = LibraryText;
    return settings;
}

} // namespace

// CreateControls must come before ShowControls, which uses every widget; the first ShowControls
// shows the Idle look before any card is loaded.
CNetUpdateView::CNetUpdateView(CMainFrame* frame)
    : CParentView(frame), client_(ClientSettings()), session_(LibraryText)
{
    CreateControls();
    ShowControls();
}

CNetUpdateView::~CNetUpdateView()
{
    // Workers post to this page: stop them before the page goes.
    client_.StopLogin();
    client_.StopDownloads();
}

void CNetUpdateView::CreateControls()
{
    userEdit_ = new QLineEdit(this);
    userEdit_->setObjectName(QStringLiteral("userEdit"));
    userEdit_->setGeometry(550, 80, 150, 25);
    userEdit_->setMaxLength(kUserMaxLength);
    userEdit_->setAlignment(Qt::AlignCenter);

    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setGeometry(550, 120, 150, 25);
    passwordEdit_->setMaxLength(kPasswordMaxLength);
    passwordEdit_->setAlignment(Qt::AlignCenter);
    passwordEdit_->setEchoMode(QLineEdit::Password);

    rememberCheck_ = CreateCheckBox(QStringLiteral("rememberCheck"), QPoint(687, 150));

    // Enter in either field signs in, as the sign-in button would.
    for (QLineEdit* edit : {userEdit_, passwordEdit_}) {
        connect(edit, &QLineEdit::returnPressed, this, &CNetUpdateView::SignInFromKeyboard);
    }

    // activated is emitted only for a choice the user makes, so refilling the selector in code
    // does not reach OnDeviceSelected.
    deviceSelector_ = CreateCardSelector(QRect(550, 210, 150, 20));
    connect(deviceSelector_, &QComboBox::activated, this, &CNetUpdateView::OnDeviceSelected);

    infoGroup_ = new QGroupBox(ResourceString(kInfoGroupId), this);
    infoGroup_->setObjectName(QStringLiteral("infoGroup"));
    infoGroup_->setGeometry(460, 250, 270, 165);
    // A white caption would vanish on the light content area of the page background; it
    // takes the dark blue of the page's header band instead.
    QPalette groupPalette = infoGroup_->palette();
    groupPalette.setColor(QPalette::WindowText, QColor(27, 54, 93));
    infoGroup_->setPalette(groupPalette);
    // The page draws its messages inside the box; clicks there reach the page.
    infoGroup_->setAttribute(Qt::WA_TransparentForMouseEvents);

    CreateSoftwareList();

    // Both buttons take the same rect; LookFor makes at most one of them visible, so the place
    // changes between sign-in and update with the state.
    signInButton_ =
        CreatePictureButton(font13, kSignInImageId, kSignInCaptionId, QRect(130, 432, 130, 40));
    signInButton_->setObjectName(QStringLiteral("button2232"));
    connect(signInButton_, &CButtonST::clicked, this, &CNetUpdateView::OnSignIn);
    updateButton_ =
        CreatePictureButton(font13, kUpdateImageId, kUpdateCaptionId, QRect(130, 432, 130, 40));
    updateButton_->setObjectName(QStringLiteral("button2233"));
    connect(updateButton_, &CButtonST::clicked, this, &CNetUpdateView::OnUpdate);

    // The progress bar's range and value are set on every ShowControls call.
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setGeometry(100, 490, 580, 20);
    progressBar_->setTextVisible(false);
}

void CNetUpdateView::CreateSoftwareList()
{
    softwareList_ = CreateReportList(QRect(27, 50, 430, 365), kColumns, Qt::ScrollBarAlwaysOn);
    connect(softwareList_, &QTreeWidget::itemClicked, this, &CNetUpdateView::OnRowClicked);
}

// The fields are filled only when a remembered value exists, so empty remembered values never wipe
// typed text. The selector's choice becomes the active card and the rows are rebuilt from it.
void CNetUpdateView::RefreshPage()
{
    CGlobalData& data = GlobalData();
    if (!data.rememberedUser.empty()) {
        userEdit_->setText(Q(data.rememberedUser));
    }
    if (!data.rememberedPassword.empty()) {
        passwordEdit_->setText(Q(data.rememberedPassword));
    }
    FillDeviceSelector();
    activeSerial_ = selectorSerial_;
    data.selectedSerial = activeSerial_;
    LoadActiveCard();
    ShowSession();
}

void CNetUpdateView::FillDeviceSelector()
{
    // ListCardSerials refills the selector, given the active serial, and returns the serial it
    // shows; callers compare the result with activeSerial_ to spot a change of card.
    selectorSerial_ = ListCardSerials(deviceSelector_, activeSerial_);
}

void CNetUpdateView::LoadActiveCard()
{
    session_.LoadCard(GlobalData(), activeSerial_);
}

void CNetUpdateView::ShowSession()
{
    // pageMessage is the view's own copy, drawn by OnDraw.
    pageMessage = Q(session_.pageMessage);
    ShowRows();
    ShowControls();
    update();
}

void CNetUpdateView::ShowRows()
{
    // While this flag is set, OnRowClicked returns at once, so rebuilding the items cannot toggle
    // rows.
    suppressListNotify_ = true;
    const auto& rows = session_.list.Rows();
    const int count = static_cast<int>(rows.size());
    // Items are removed from the end or added until their count matches the rows; the remaining
    // items are reused and overwritten.
    while (softwareList_->topLevelItemCount() > count) {
        delete softwareList_->takeTopLevelItem(softwareList_->topLevelItemCount() - 1);
    }
    while (softwareList_->topLevelItemCount() < count) {
        auto* item = new QTreeWidgetItem(softwareList_);
        // A click anywhere on the row toggles its box (OnRowClicked), the box itself included.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    // Only a row the server's answer left without a newer version is dimmed; the others take
    // the list's own text colour, also while the page is disabled during its load.
    const QVariant greyed = softwareList_->palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < count; ++i) {
        const SoftwareRow& row = rows[static_cast<std::size_t>(i)];
        QTreeWidgetItem* item = softwareList_->topLevelItem(i);
        // Column c shows texts[c - 1], so columns 1 to 5 show name, language, installed, offered
        // and status; the loop relies on there being no more than six columns.
        const std::string* texts[] = {&row.name, &row.language, &row.installed, &row.offered,
                                      &row.status};
        for (int column = 1; column < softwareList_->columnCount(); ++column) {
            item->setText(column, Q(*texts[column - 1]));
            // An empty QVariant clears the role, and the item falls back to the list's palette.
            item->setData(column, Qt::ForegroundRole, row.greyed ? greyed : QVariant());
        }
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    }
    suppressListNotify_ = false;
}

void CNetUpdateView::ShowControls()
{
    const bool haveCard = GlobalData().cardList.Count() > 0;
    const ControlLook look = LookFor(session_.pageState, haveCard);
    signInButton_->setVisible(look.signInVisible);
    signInButton_->setEnabled(look.signInEnabled);
    updateButton_->setVisible(look.updateVisible);
    updateButton_->setEnabled(look.updateEnabled);
    for (QWidget* control :
         std::initializer_list<QWidget*>{userEdit_, passwordEdit_, rememberCheck_}) {
        control->setEnabled(look.credentialsEnabled);
    }
    deviceSelector_->setEnabled(look.selectorEnabled);
    progressBar_->setVisible(look.progressVisible);
    // Keeping the maximum at 1 or more means that with nothing queued the range is 0..1 and shows
    // an empty bar, not the busy indicator Qt shows for 0..0.
    progressBar_->setRange(0, std::max(session_.queuedCount, 1));
    progressBar_->setValue(session_.installedCount);
}

void CNetUpdateView::OnSignIn()
{
    CGlobalData& data = GlobalData();
    // The typed values become the remembered ones before they are checked; they are written to
    // storage only when they pass the check and the remember box is ticked.
    data.rememberedUser = userEdit_->text().toStdString();
    data.rememberedPassword = passwordEdit_->text().toStdString();
    const SignInInputProblem problem =
        CheckSignInInput(data.rememberedUser, data.rememberedPassword);
    if (problem != SignInInputProblem::None) {
        ShowError(SignInInputTextId(problem));
        (problem == SignInInputProblem::UserMissing ? userEdit_ : passwordEdit_)->setFocus();
        return;
    }
    if (rememberCheck_->isChecked()) {
        SaveCredentials(data);
    }
    // Sign-in works on the card chosen in the selector: its serial, its drive, the device language
    // and the page target the worker posts to.
    data.selectedSerial = selectorSerial_;
    const bool started = client_.StartLogin(
        data.rememberedUser, data.rememberedPassword, data.selectedSerial,
        data.cardList.DriveForSerial(data.selectedSerial), data.deviceLanguage, &Target());
    session_.SignInStarted(started);
    ShowSession();
}

void CNetUpdateView::SignInFromKeyboard()
{
    // Enter works only where a click would, so the state rules in LookFor also guard the keyboard
    // path.
    if (signInButton_->isVisible() && signInButton_->isEnabled()) {
        OnSignIn();
    }
}

void CNetUpdateView::OnServerStatus(const Message& message)
{
    // wParam carries the code, lParam the sub-code and text the notice of a complete list; only an
    // empty list needs the client as well, to end the login session.
    if (session_.OnServerStatus(message.wParam, message.lParam, client_.pendingQueue,
                                message.text) == ServerStatusAction::StopLogin) {
        client_.StopLogin();
    }
    ShowSession();
}

void CNetUpdateView::OnDeviceSelected()
{
    selectorSerial_ = deviceSelector_->currentText().toStdString();
    // Picking the card already active changes nothing but the display.
    if (selectorSerial_ != activeSerial_) {
        activeSerial_ = selectorSerial_;
        GlobalData().selectedSerial = activeSerial_;
        LoadActiveCard();
        // StopRunningWork reads pageState, so the state is reset to Idle only after it has run.
        StopRunningWork();
        session_.pageState = PageState::Idle;
    }
    ShowSession();
}

void CNetUpdateView::StopRunningWork()
{
    // The state tells which worker is live: the login worker before an update starts, and the
    // run's workers during and after the downloads.
    switch (session_.pageState) {
    case PageState::SigningIn:
    case PageState::ListShown:
        client_.StopLogin();
        break;
    case PageState::Updating:
    case PageState::Finishing:
        client_.StopRun();
        break;
    case PageState::Idle:
        break;
    }
}

void CNetUpdateView::OnRowClicked(QTreeWidgetItem* item)
{
    if (suppressListNotify_ || item == nullptr) {
        return;
    }
    // The item index equals the row index, because ShowRows keeps the items in row order; every
    // row is redrawn from the model after the toggle.
    const int row = softwareList_->indexOfTopLevelItem(item);
    session_.list.SetChecked(row, !session_.list.Row(row).checked);
    ShowRows();
}

void CNetUpdateView::OnCardChanged()
{
    // The buttons are disabled at once; ShowSession at the end gives them back the look LookFor
    // chooses.
    signInButton_->setEnabled(false);
    updateButton_->setEnabled(false);
    CGlobalData& data = GlobalData();
    FillDeviceSelector();
    const bool haveCard = data.cardList.Count() > 0;
    bool runBrokenOff = false;
    if (selectorSerial_ != activeSerial_) {
        const std::string previous = activeSerial_;
        // A run counts as broken off only when one was active and the previous card's drive is
        // gone; a change while that card is still present only stops the work. This is read before
        // pageState is reset.
        runBrokenOff = session_.RunActive() && data.cardList.DriveForSerial(previous).empty();
        session_.pageMessage.clear();
        activeSerial_ = selectorSerial_;
        data.selectedSerial = activeSerial_;
        StopRunningWork();
        // The old card's failed items are dropped so that no later retry fetches them.
        client_.failedQueue.Clear();
        session_.list.Clear();
        // An empty serial means no card is left, and the list stays empty.
        if (!selectorSerial_.empty()) {
            LoadActiveCard();
        }
        if (runBrokenOff) {
            // pageMessage was cleared above, so the removed-card report set here is what shows;
            // the no-device text below is skipped for the same reason.
            session_.StopRunForRemovedCard(previous);
        }
        session_.pageState = PageState::Idle;
    }
    if (!haveCard && !runBrokenOff) {
        session_.ShowText(text::kNoDevice);
    }
    ShowSession();
}

void CNetUpdateView::OnUpdate()
{
    // When nothing gets queued, the session has already set the page message, so the page only
    // redraws.
    session_.BuildDownloadQueue(client_.pendingQueue);
    if (client_.pendingQueue.IsEmpty() != 0) {
        ShowSession();
        return;
    }
    StartRunWorkers();
}

void CNetUpdateView::StartRunWorkers()
{
    // If the download worker fails, the page goes back to ListShown and Update can be pressed
    // again; if the install worker fails, the already-started download worker is stopped and the
    // page goes to Idle.
    if (!client_.StartDownloadWorker(&Target())) {
        session_.RunNotStarted(PageState::ListShown);
    } else if (!client_.StartInstallWorker()) {
        client_.StopDownloads();
        session_.RunNotStarted(PageState::Idle);
    } else {
        session_.RunStarted();
    }
    ShowSession();
}

void CNetUpdateView::OnMessage(const Message& message)
{
    switch (message.id) {
    case WM_SERVER_STATUS:
        OnServerStatus(message);
        break;
    case WM_ITEM_STATUS:
        // A true result means the download worker failed, and the remaining downloads are stopped.
        if (session_.OnItemStatus(message.wParam, message.lParam, message.text)) {
            client_.StopDownloads();
        }
        ShowSession();
        break;
    case WM_DOWNLOAD_SIZE:
        // The total is taken as 32 bits, the width of downloadTotal.
        session_.OnDownloadSize(static_cast<std::uint32_t>(message.wParam), NowSeconds());
        break;
    case WM_DOWNLOAD_PROGRESS:
        session_.OnDownloadProgress(message.wParam, message.lParam, NowSeconds());
        ShowSession();
        break;
    case WM_DOWNLOAD_DONE:
        OnDownloadDone();
        break;
    case WM_COPY_PROGRESS:
        // Copy progress changes only drawn text, so a repaint is enough and no widgets are
        // updated.
        if (session_.OnCopyProgress(message.wParam, message.lParam)) {
            update();
        }
        break;
    case WM_INSTALL_DONE:
        OnInstallDone();
        break;
    case WM_CARD_CHANGED:
        OnCardChanged();
        break;
    default:
        break;
    }
}

void CNetUpdateView::OnDownloadDone()
{
    if (!session_.RunActive()) {
        return; // a run broken off meanwhile
    }
    session_.OnDownloadDone();
    client_.FinishInstalls();
    ShowSession();
}

void CNetUpdateView::OnInstallDone()
{
    // Whether the failed queue is empty decides between offering a retry and finishing.
    switch (session_.OnInstallDone(client_.failedQueue.IsEmpty() != 0)) {
    case InstallDoneAction::Ignore:
        return;
    case InstallDoneAction::AskRetry:
        // The question is modal, and other messages, card changes included, can be handled while
        // it is open.
        if (AskYesNo(text::kRetryQuestion)) {
            RetryFailedDownloads();
            return;
        }
        break;
    case InstallDoneAction::Finish:
        break;
    }
    // FinishRun is reached both for a finished run and for a declined retry.
    FinishRun();
}

void CNetUpdateView::RetryFailedDownloads()
{
    // The cards may have changed while the question was open: then there is no run to go on.
    if (!session_.RunActive()) {
        return;
    }
    session_.BeginRetry(client_.failedQueue, client_.pendingQueue);
    StartRunWorkers();
}

void CNetUpdateView::FinishRun()
{
    // A run can end meanwhile, for example when its card is removed, and then there is nothing
    // left to finish.
    if (!session_.RunActive()) {
        return;
    }
    // The rows are rebuilt from the active card; the failed queue is cleared afterwards so the
    // next run starts without retry leftovers.
    session_.FinishRun(GlobalData(), activeSerial_);
    client_.failedQueue.Clear();
    ShowSession();
    // Packages that are not installed are named with the reason.
    const auto& failures = session_.installFailures;
    // The warning icon is shown only when some package is not installed.
    QMessageBox box(failures.empty() ? QMessageBox::NoIcon : QMessageBox::Warning, QString(),
                    RunEndText(text::kFinalMessage, failures), QMessageBox::Ok, this);
    box.exec();
    update();
}

bool CNetUpdateView::AskYesNo(std::uint32_t textId)
{
    QMessageBox box(QMessageBox::Warning, QString(), ResourceString(textId),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Any answer other than Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

void CNetUpdateView::OnClose()
{
    // The question comes only when BeginClose asks for it; otherwise the page closes at once.
    if (session_.BeginClose() && !AskYesNo(text::kCloseDuringUpdate)) {
        // An install end that arrived while the question was open was held back by the session and
        // is handled now.
        if (session_.CloseDeclined()) {
            OnInstallDone(); // the run ended while the question was open
        }
        return;
    }
    // The program ends here. The download is broken off; the install worker finishes the
    // package in hand, so the card is never left half-copied and no thread outlives the page.
    client_.StopLogin();
    client_.StopDownloads();
    CParentView::OnClose();
}

void CNetUpdateView::OnDraw(QPainter& painter)
{
    painter.setFont(font16A);
    painter.setPen(Qt::black);
    DrawLine(painter, TextRect(460, 50, 710, 66), Qt::AlignLeft, ResourceString(kHeadingId));
    DrawLine(painter, TextRect(450, 80, 550, 96), Qt::AlignRight, ResourceString(kUserLabelId));
    DrawLine(painter, TextRect(450, 120, 550, 136), Qt::AlignRight,
             ResourceString(kPasswordLabelId));
    DrawLine(painter, TextRect(460, 180, 660, 196), Qt::AlignLeft,
             ResourceString(kSelectorLabelId));
    painter.setFont(font13);
    DrawLine(painter, TextRect(580, 150, 680, 166), Qt::AlignRight,
             ResourceString(kRememberLabelId));

    painter.setFont(font14);
    // The counters and the current package are drawn only while a run is active.
    if (session_.RunActive()) {
        DrawCount(painter, TextRect(40, 470, 740, 490), text::kQueuedCount, session_.queuedCount);
        DrawCount(painter, TextRect(40, 510, 740, 530), text::kInstalledCount,
                  session_.installedCount);
        if (!session_.currentItemText.empty()) {
            DrawWhiteOnPanel(painter, TextRect(500, 350, 720, 400),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             QStringLiteral("%1 %2 %3")
                                 .arg(ResourceString(text::kPackage), Q(session_.currentItemText),
                                      ResourceString(text::kBeingInstalled)));
        }
    }
    // The page message is drawn inside the info group above the current-package text, which starts
    // at y 350.
    if (!pageMessage.isEmpty()) {
        DrawWhiteOnPanel(painter, TextRect(500, 290, 720, 340),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pageMessage);
    }
}

} // namespace korvex
