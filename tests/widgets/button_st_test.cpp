/*
 * Qt Test cases that check CButtonST's drawing pixel by pixel. init gives each test a fresh active
 * host window. AddButton gives each ColourState its own background colour, so a grabbed image
 * shows which state was drawn. cleanup destroys the host and, with it, every button. Helpers
 * sample fixed points: the middle of the top and bottom edges at an inset, and one background
 * pixel near the top right corner. Expected edge colours come from the application palette in
 * plain RGB. RunButtonStTests hands the class to QTest::qExec, which runs init and cleanup around
 * each slot and feeds each data row.
 */
#include "widgets/button_st.h"

#include "widget_pixels.h"
#include "widgets_tests.h"

#include <memory>

#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace korvex::test {
namespace {

// Three distinct colours, one per ColourState, so the background alone tells Over, Outside and
// Focus apart.
const QColor kOver(200, 220, 240);
const QColor kOutside(237, 240, 245);
const QColor kFocus(250, 230, 200);
const QColor kImageColour(255, 0, 0);
// The 130 by 40 size underlies all the position arithmetic in the tests below.
const QSize kButtonSize(130, 40);
const QSize kImageSize(16, 16);

QImage SolidImage(const QColor& colour)
{
    QImage image(kImageSize, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Palette colours as plain 8-bit RGB, comparable with grabbed pixels.
QColor Rgb(const QColor& colour)
{
    return QColor(colour.rgb());
}

QColor SystemColour(QPalette::ColorRole role)
{
    return Rgb(QApplication::palette().color(QPalette::Active, role));
}

// Colour of the pixel in the middle of the top (or bottom) edge, inset pixels inside.
QColor TopEdge(const QImage& image, int inset)
{
    // Inset 0 is the outermost row of the image.
    return image.pixelColor(image.width() / 2, inset);
}

QColor BottomEdge(const QImage& image, int inset)
{
    return image.pixelColor(image.width() / 2, image.height() - 1 - inset);
}

// A background pixel away from border, image and caption.
QColor Background(const QImage& image)
{
    // Six pixels in from the right and top: on a 130 by 40 button that is pixel (124, 6).
    return image.pixelColor(image.width() - 6, 6);
}

class ButtonStTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void flatButtonHasNoBorderUntilPressedAndShiftsContentWhilePressed();
    void onlyFlatButtonsHoverWhileThePointerIsOver_data();
    void onlyFlatButtonsHoverWhileThePointerIsOver();
    void nonFlatButtonDrawsRaisedEdgeFocusFrameAndPressedShadow_data();
    void nonFlatButtonDrawsRaisedEdgeFocusFrameAndPressedShadow();
    void disabledButtonEmbossesCaptionDropsImageAndHandsOnFocus();
    void doubleClickGivesTwoClicksAndTakesFocus();
    void systemColourChangeRestoresSystemColours();

private:
    CButtonST* AddButton(QPoint position, const QString& caption);

    std::unique_ptr<QWidget> host_;
};

void ButtonStTest::init()
{
    // A new host for every test, so no button, focus or hover state carries over.
    host_ = std::make_unique<QWidget>();
    host_->resize(400, 200);
    host_->show();
    host_->activateWindow();
    // Focus and hover checks need an active window; a failed wait fails the test here.
    QVERIFY(QTest::qWaitForWindowActive(host_.get()));
}

void ButtonStTest::cleanup()
{
    // Deleting the host also deletes every button parented to it.
    host_.reset();
}

CButtonST* ButtonStTest::AddButton(QPoint position, const QString& caption)
{
    auto* button = new CButtonST(host_.get());
    button->setFont(SharpFont());
    button->setGeometry(QRect(position, kButtonSize));
    button->SetBackgroundColour(CButtonST::ColourState::Over, kOver);
    button->SetBackgroundColour(CButtonST::ColourState::Outside, kOutside);
    button->SetBackgroundColour(CButtonST::ColourState::Focus, kFocus);
    button->setText(caption);
    // Children added after their parent is shown stay hidden until shown themselves.
    button->show();
    return button;
}

void ButtonStTest::flatButtonHasNoBorderUntilPressedAndShiftsContentWhilePressed()
{
    CButtonST* button = AddButton({10, 10}, QStringLiteral("Close"));
    // The tests expect 0 from SetImage for an image it accepts.
    QCOMPARE(button->SetImage(SolidImage(kImageColour)), 0);
    const int width = kButtonSize.width();
    const int height = kButtonSize.height();

    const QImage up = GrabImage(*button);
    // The whole top, bottom and right edges are background, so no border is drawn while up; the
    // left edge is not checked because the image sits at x 0.
    QCOMPARE(CountPixels(up, QRect(0, 0, width, 1), kOutside), width);
    QCOMPARE(CountPixels(up, QRect(0, height - 1, width, 1), kOutside), width);
    QCOMPARE(CountPixels(up, QRect(width - 1, 0, 1, height), kOutside), height);
    const QRect image = BoundingBoxOf(up, kImageColour);
    // The image sits against the left edge and is centred vertically: (40 - 16) / 2 = 12, so
    // QRect(0, 12, 16, 16).
    QCOMPARE(image, QRect(QPoint(0, (height - kImageSize.height()) / 2), kImageSize));
    const QRect caption = BoundingBoxOf(up, SystemColour(QPalette::ButtonText));
    QVERIFY(!caption.isNull());
    // Centred between x 20 and the right edge, not over the whole button.
    QVERIFY2(qAbs(caption.center().x() - (20 + width) / 2) <= 2, "caption not centred");
    QVERIFY2(qAbs(caption.center().y() - height / 2) <= 3, "caption not centred");

    // setDown draws the pressed look without a click.
    button->setDown(true);
    const QImage down = GrabImage(*button);
    // A sunken border while pressed: Dark on the top and left edges, Light on the bottom and
    // right.
    QCOMPARE(TopEdge(down, 0), SystemColour(QPalette::Dark));
    // y = 40 / 2 + 12 = 32 lies below the image (rows 12 to 27), so the left-edge pixel there is
    // border, not image.
    QCOMPARE(down.pixelColor(0, height / 2 + 12), SystemColour(QPalette::Dark));
    QCOMPARE(BottomEdge(down, 0), SystemColour(QPalette::Light));
    QCOMPARE(down.pixelColor(width - 1, height / 2), SystemColour(QPalette::Light));
    // A pressed flat button fills with the Over colour.
    QCOMPARE(Background(down), kOver);
    // Image and caption both move one pixel right and one down while pressed.
    QCOMPARE(BoundingBoxOf(down, kImageColour), image.translated(1, 1));
    QCOMPARE(BoundingBoxOf(down, SystemColour(QPalette::ButtonText)), caption.translated(1, 1));

    button->setDown(false);
    // With no caption the image is centred in both directions: x (130 - 16) / 2 = 57, y 12.
    button->setText(QString());
    QCOMPARE(BoundingBoxOf(GrabImage(*button), kImageColour),
             QRect(QPoint((width - kImageSize.width()) / 2, (height - kImageSize.height()) / 2),
                   kImageSize));
}

// Each row gives the background expected while the pointer is over; a non-flat button keeps
// Outside.
void ButtonStTest::onlyFlatButtonsHoverWhileThePointerIsOver_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QColor>("colourWhileOver");
    QTest::newRow("flat") << true << kOver;
    QTest::newRow("not flat") << false << kOutside;
}

void ButtonStTest::onlyFlatButtonsHoverWhileThePointerIsOver()
{
    QFETCH(bool, flat);
    QFETCH(QColor, colourWhileOver);
    CButtonST* button = AddButton({10, 10}, QStringLiteral("Sign in"));
    button->SetFlatLook(flat);
    QCOMPARE(Background(GrabImage(*button)), kOutside);

    QTest::mouseMove(button, button->rect().center());
    // Hover arrives through events, so QTRY_COMPARE retries until the repaint shows it or times
    // out.
    QTRY_COMPARE(Background(GrabImage(*button)), colourWhileOver);
    // (300, 150) on the host lies outside the button, which covers x 10 to 139 and y 10 to 49.
    QTest::mouseMove(host_.get(), QPoint(300, 150));
    QTRY_COMPARE(Background(GrabImage(*button)), kOutside);

    // A page disabling the button under the pointer ends the hover look.
    QTest::mouseMove(button, button->rect().center());
    QTRY_COMPARE(Background(GrabImage(*button)), colourWhileOver);
    button->setEnabled(false);
    // A plain QCOMPARE: disabling must drop the hover look at once, with no turn of the event
    // loop.
    QCOMPARE(Background(GrabImage(*button)), kOutside);
}

void ButtonStTest::nonFlatButtonDrawsRaisedEdgeFocusFrameAndPressedShadow_data()
{
    // Rows give the colours expected at insets 0, 1 and 2 from each edge, the background, and
    // whether the dotted focus rectangle appears.
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("pressed");
    // Colours at 0, 1 and 2 pixels inside the top and bottom edges.
    QTest::addColumn<QList<QColor>>("top");
    QTest::addColumn<QList<QColor>>("bottom");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("focusRect");

    const QColor light = SystemColour(QPalette::Light);
    const QColor midlight = SystemColour(QPalette::Midlight);
    const QColor dark = SystemColour(QPalette::Dark);
    const QColor shadow = SystemColour(QPalette::Shadow);
    const QColor black(0, 0, 0);
    // Raised: a two-pixel edge, Light then Midlight on top and Shadow then Dark at the bottom,
    // with background at inset 2.
    QTest::newRow("raised") << false << false << QList<QColor>{light, midlight, kOutside}
                            << QList<QColor>{shadow, dark, kOutside} << kOutside << false;
    // Focused: a black frame outermost pushes the raised edge one pixel inward, and the background
    // turns to the Focus colour.
    QTest::newRow("focused") << true << false << QList<QColor>{black, light, midlight}
                             << QList<QColor>{black, shadow, dark} << kFocus << true;
    // Focused and pressed: the black frame, then Dark on both sides, over the Over colour.
    QTest::newRow("focused and pressed") << true << true << QList<QColor>{black, dark, kOver}
                                         << QList<QColor>{black, dark, kOver} << kOver << true;
}

void ButtonStTest::nonFlatButtonDrawsRaisedEdgeFocusFrameAndPressedShadow()
{
    QFETCH(bool, focused);
    QFETCH(bool, pressed);
    QFETCH(QList<QColor>, top);
    QFETCH(QList<QColor>, bottom);
    QFETCH(QColor, background);
    QFETCH(bool, focusRect);
    CButtonST* button = AddButton({10, 10}, QStringLiteral("Browse"));
    // The look is set explicitly so the rows do not depend on the button's default.
    button->SetFlatLook(false);
    if (focused) {
        button->setFocus();
        QVERIFY(button->hasFocus());
    }
    button->setDown(pressed);

    const QImage image = GrabImage(*button);
    for (int inset = 0; inset < top.size(); ++inset) {
        QCOMPARE(TopEdge(image, inset), top[inset]);
        QCOMPARE(BottomEdge(image, inset), bottom[inset]);
    }
    QCOMPARE(Background(image), background);
    // The dotted rectangle runs 3 pixels inside the black frame: every other pixel of its
    // top line.
    const int dotRowLength = kButtonSize.width() - 8;
    const int dots =
        CountPixels(image, QRect(4, 4, dotRowLength, 1), SystemColour(QPalette::ButtonText));
    QCOMPARE(dots, focusRect ? dotRowLength / 2 : 0);
}

void ButtonStTest::disabledButtonEmbossesCaptionDropsImageAndHandsOnFocus()
{
    CButtonST* button = AddButton({10, 10}, QStringLiteral("Delete"));
    CButtonST* next = AddButton({10, 60}, QStringLiteral("Next"));
    QCOMPARE(button->SetImage(SolidImage(kImageColour)), 0);
    button->setFocus();
    QVERIFY(button->hasFocus());

    // Qt moves focus onward when the focused widget is disabled; the test expects `next` to
    // receive it.
    button->setEnabled(false);
    QVERIFY(next->hasFocus());
    const QImage image = GrabImage(*button);
    // Neither the image nor caption pixels in the normal text colour remain.
    QVERIFY(BoundingBoxOf(image, kImageColour).isNull());
    QVERIFY(BoundingBoxOf(image, SystemColour(QPalette::ButtonText)).isNull());
    // Expected colours come from the button's own palette, since the embossed caption is drawn in
    // Dark with a Light copy.
    const QRect shadow = BoundingBoxOf(image, Rgb(button->palette().color(QPalette::Dark)));
    const QRect highlight = BoundingBoxOf(image, Rgb(button->palette().color(QPalette::Light)));
    QVERIFY(!shadow.isNull());
    // The Light copy sits one pixel right and one down, so its bounding box ends one pixel past
    // the Dark one.
    QCOMPARE(highlight.bottomRight(), shadow.bottomRight() + QPoint(1, 1));
}

void ButtonStTest::doubleClickGivesTwoClicksAndTakesFocus()
{
    CButtonST* button = AddButton({10, 10}, QStringLiteral("Update"));
    CButtonST* other = AddButton({10, 60}, QStringLiteral("Other"));
    // Focus starts elsewhere so the test can see the double click move it.
    other->setFocus();
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    // The click goes to the window at the mapped point, so Qt's own delivery, including
    // double-click detection, picks the button.
    const QPoint inWindow = button->mapTo(host_.get(), button->rect().center());
    QTest::mouseDClick(host_->windowHandle(), Qt::LeftButton, {}, inWindow);
    // A double click counts as two clicks, one for each press and release pair.
    QCOMPARE(clicks.count(), 2);
    QVERIFY(button->hasFocus());
}

void ButtonStTest::systemColourChangeRestoresSystemColours()
{
    CButtonST* button = AddButton({10, 10}, QStringLiteral("Install"));
    const QPalette original = QApplication::palette();
    // The guard puts the application palette back even when a failed check returns early.
    const auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
    QPalette changed = original;
    const QColor face(30, 120, 60);
    const QColor text(250, 250, 0);
    changed.setColor(QPalette::Button, face);
    changed.setColor(QPalette::ButtonText, text);

    // The application delivers palette changes through the event loop.
    QApplication::setPalette(changed);
    // After the change the background shows the new Button colour instead of the Outside colour
    // set in AddButton.
    QTRY_COMPARE(Background(GrabImage(*button)), face);
    // The caption is redrawn in the new ButtonText colour.
    QVERIFY(!BoundingBoxOf(GrabImage(*button), text).isNull());
}

} // namespace

int RunButtonStTests(int argc, char** argv)
{
    ButtonStTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace korvex::test

#include "button_st_test.moc"
