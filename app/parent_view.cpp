#include "app/parent_view.h"

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/qt_resources.h"
#include "app/tab_order.h"
#include "widgets/button_st.h"
#include "widgets/hyper_link.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QWindow>

namespace korvex {

namespace {

constexpr std::uint32_t kBackgroundBitmapId = 331;
constexpr std::uint32_t kCloseImageId = 332;
constexpr std::uint32_t kCloseCaptionId = 131;
constexpr std::uint32_t kFontFaceId = 143;
constexpr std::uint32_t kLeftLinkId = 158;
constexpr std::uint32_t kRightLinkId = 159;

const QColor kButtonBackground(237, 240, 245);

QFont PageFont(const QString& face, int pixelHeight)
{
    QFont font(face);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CParentView::CParentView(CMainFrame* frame) : QWidget(frame), frame_(frame), target_(this)
{
    resize(frame->size());
    backgroundBitmap = ResourceBitmap(kBackgroundBitmapId);

    const QString face = ResourceString(kFontFaceId);
    font16A = PageFont(face, 16);
    font16B = PageFont(face, 16);
    font14 = PageFont(face, 14);
    font13 = PageFont(face, 13);

    CreateLinks();
    CreateCloseButton();
}

CParentView::~CParentView()
{
    // The base widget's destruction moves the focus; the page must not hear of it by then.
    disconnect(focusWatch_);
    target_.Detach();
}

void CParentView::CreateLinks()
{
    struct LinkPlace {
        std::uint32_t stringId;
        QRect rect;
        CHyperLink** link;
        const char* name;
    };
    const LinkPlace places[] = {
        {kLeftLinkId, QRect(QPoint(20, 516), QPoint(199, 533)), &leftLink, "leftLink"},
        {kRightLinkId, QRect(QPoint(580, 516), QPoint(779, 533)), &rightLink, "rightLink"},
    };
    for (const auto& place : places) {
        const QString text = ResourceString(place.stringId);
        auto* link = new CHyperLink(text, text, this);
        link->setGeometry(place.rect);
        link->setFont(font13);
        link->InitialiseLink();
        link->setObjectName(QLatin1String(place.name));
        *place.link = link;
    }
}

void CParentView::CreateCloseButton()
{
    closeButton =
        CreatePictureButton(font13, kCloseImageId, kCloseCaptionId, QRect(518, 432, 130, 40));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton, &CButtonST::clicked, this, &CParentView::RequestClose);
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, &CParentView::KeepFocusOffCloseButton);
}

// A focused control that is hidden or disabled hands the focus on along the Tab chain, which
// often ends on the close button, where the next Enter would end the program. The focus goes
// to the page's first usable control instead; only Tab or a click put it on the close button.
void CParentView::KeepFocusOffCloseButton(QWidget* previous, QWidget* current)
{
    if (current != closeButton || previous == nullptr || !isAncestorOf(previous) ||
        (previous->isVisible() && previous->isEnabled())) {
        return;
    }
    for (QWidget* control = nextInFocusChain(); control != this;
         control = control->nextInFocusChain()) {
        if (control != closeButton && isAncestorOf(control) && control->isVisible() &&
            control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

CButtonST* CParentView::CreatePictureButton(const QFont& font, std::uint32_t imageId,
                                            std::uint32_t captionId, const QRect& place)
{
    auto* button = new CButtonST(this);
    button->setFont(font);
    for (auto state : {CButtonST::ColourState::Over, CButtonST::ColourState::Outside,
                       CButtonST::ColourState::Focus}) {
        button->SetBackgroundColour(state, kButtonBackground);
    }
    const QImage image = ResourceBitmap(imageId);
    if (!image.isNull()) {
        button->SetImage(image);
    }
    button->setText(ResourceString(captionId));
    button->setGeometry(place);
    button->show();
    return button;
}

QTreeWidget* CParentView::CreateReportList(const QRect& place, std::span<const ListColumn> columns,
                                           Qt::ScrollBarPolicy scrollBars)
{
    auto* list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("softwareList"));
    list->setGeometry(place);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setVerticalScrollBarPolicy(scrollBars);
    list->setHorizontalScrollBarPolicy(scrollBars);
    list->header()->setStretchLastSection(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const ListColumn& column : columns) {
        headers << ResourceString(column.headerId);
    }
    list->setHeaderLabels(headers);
    for (int i = 0; i < list->columnCount(); ++i) {
        list->setColumnWidth(i, columns[static_cast<size_t>(i)].width);
    }
    return list;
}

void CParentView::ShowError(std::uint32_t textId)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), ResourceString(textId),
                    QMessageBox::Ok, this);
    box.exec();
}

QCheckBox* CParentView::CreateCheckBox(const QString& name, const QPoint& place)
{
    auto* box = new QCheckBox(this);
    box->setObjectName(name);
    box->setGeometry(QRect(place, box->sizeHint()));
    return box;
}

QComboBox* CParentView::CreateCardSelector(const QRect& place)
{
    auto* selector = new QComboBox(this);
    selector->setObjectName(QStringLiteral("deviceSelector"));
    selector->setGeometry(place);
    return selector;
}

std::string CParentView::ListCardSerials(QComboBox* selector, const std::string& keep)
{
    selector->clear();
    for (const CardInfo& card : GlobalData().cardList.Cards()) {
        selector->addItem(QString::fromStdString(card.serial));
    }
    if (selector->count() == 0) {
        return {};
    }
    const int kept = keep.empty() ? -1 : selector->findText(QString::fromStdString(keep));
    selector->setCurrentIndex(kept >= 0 ? kept : 0);
    return selector->currentText().toStdString();
}

void CParentView::RequestClose()
{
    QCoreApplication::postEvent(this, new QCloseEvent);
}

void CParentView::OnMessage(const Message&) {}

void CParentView::OnClose()
{
    frame_->CloseFrame();
}

void CParentView::OnDraw(QPainter&) {}

void CParentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // On a scaled screen the background is stretched smoothly, not by repeating pixels; the
    // texts the page draws over it are drawn at the screen's own resolution.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!backgroundBitmap.isNull()) {
        painter.drawImage(0, 0, backgroundBitmap);
    }
    OnDraw(painter);
}

// By now the page has made all of its controls. A window whose focus is nowhere yet would
// give it silently to the first control on activation, and the first Tab would skip that
// control: the page holds the focus instead, so Tab starts at the first control.
void CParentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    SetReadingTabOrder(this);
    if (window()->focusWidget() == nullptr) {
        setFocus(Qt::OtherFocusReason);
    }
}

void CParentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on the page itself drags the caption-less frame. The window system moves it
    // where it can; elsewhere the page follows the pointer itself.
    QWindow* handle = window()->windowHandle();
    manualDrag_ = handle == nullptr || !handle->startSystemMove();
    dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void CParentView::mouseMoveEvent(QMouseEvent* event)
{
    if (manualDrag_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - dragOffset_);
    }
}

void CParentView::mouseReleaseEvent(QMouseEvent*)
{
    manualDrag_ = false;
}

void CParentView::customEvent(QEvent* event)
{
    if (event->type() != PageMessageEvent::EventType()) {
        return;
    }
    const Message& message = static_cast<PageMessageEvent*>(event)->message();
    // Every page answers a card change from the cards as they are now.
    if (message.id == WM_CARD_CHANGED) {
        GlobalData().cardList.DetectCards();
    }
    OnMessage(message);
}

void CParentView::closeEvent(QCloseEvent* event)
{
    // Only posted close requests reach a page (it is a child, never closed by the window
    // system); what closing means is the page's decision.
    event->ignore();
    OnClose();
}

} // namespace korvex
