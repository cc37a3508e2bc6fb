/*
 * Qt Test cases for how CButtonST and CHyperLink behave under the keyboard and under accessibility
 * interfaces. init builds a page with a button, a link and a second button, created in that order,
 * which is also the default tab order the tests walk. It then waits for the window to become
 * active and installs an opener that records targets. cleanup clears the opener and deletes the
 * page. Every button colour state gets the same colour, so focus changes only the dotted
 * rectangle, not the background.
 */
#include "widgets/button_st.h"
#include "widgets/hyper_link.h"

#include "widget_pixels.h"
#include "widgets_tests.h"

#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace korvex::test {
namespace {

const QColor kButtonColour(237, 240, 245);
const QColor kPageColour(10, 60, 110);
const QColor kWhite(255, 255, 255);
const QString kTarget = QStringLiteral("http://www.example.com/");

QAccessibleInterface* Accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// The dots of a focus rectangle 3 pixels inside a button: every other pixel of that line.
int FocusDotsOf(CButtonST& button)
{
    const QImage image = GrabImage(button);
    // Row 3 from x 3, width minus 6 long: on a 130-pixel button that is 124 pixels, so 62 dots
    // when focused.
    return CountPixels(image, QRect(3, 3, image.width() - 6, 1),
                       QColor(button.palette().color(QPalette::ButtonText).rgb()));
}

// How a screen reader and a keyboard user meet the page's buttons and links: a page with two
// flat picture buttons and a link between them, as the pages place them.
class KeyboardAccessTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void controlsReportCaptionRoleAndState();
    void keysAndThePressActionPressButtonsAndOpenLinks_data();
    void keysAndThePressActionPressButtonsAndOpenLinks();
    void tabGoesThroughButtonsAndLinksShowingWhereTheFocusIs();

private:
    CButtonST* AddButton(QPoint position, const QString& caption);

    std::unique_ptr<QWidget> page_;
    CButtonST* first_ = nullptr;
    CHyperLink* link_ = nullptr;
    CButtonST* second_ = nullptr;
    QStringList opened_;
};

void KeyboardAccessTest::init()
{
    page_ = std::make_unique<QWidget>();
    page_->resize(400, 200);
    QPalette background = page_->palette();
    background.setColor(QPalette::Window, kPageColour);
    page_->setPalette(background);
    page_->setAutoFillBackground(true);
    // The "&" marks a mnemonic; the accessible name is expected without it.
    first_ = AddButton({10, 10}, QStringLiteral("&Sign in"));
    link_ = new CHyperLink(QStringLiteral("Help"), kTarget, page_.get());
    link_->setGeometry(20, 70, 180, 18);
    link_->setFont(SharpFont());
    link_->InitialiseLink();
    second_ = AddButton({10, 110}, QStringLiteral("Close"));
    page_->show();
    page_->activateWindow();
    // Keyboard focus and Tab need the page to be the active window.
    QVERIFY(QTest::qWaitForWindowActive(page_.get()));
    opened_.clear();
    CHyperLink::SetOpener([this](const QString& target) { opened_.append(target); });
}

void KeyboardAccessTest::cleanup()
{
    CHyperLink::SetOpener({});
    page_.reset();
}

CButtonST* KeyboardAccessTest::AddButton(QPoint position, const QString& caption)
{
    auto* button = new CButtonST(page_.get());
    button->setFont(SharpFont());
    button->setGeometry(QRect(position, QSize(130, 40)));
    for (auto state : {CButtonST::ColourState::Over, CButtonST::ColourState::Outside,
                       CButtonST::ColourState::Focus}) {
        button->SetBackgroundColour(state, kButtonColour);
    }
    button->setText(caption);
    // No show() here: the buttons exist before the page is shown and appear along with it.
    return button;
}

void KeyboardAccessTest::controlsReportCaptionRoleAndState()
{
    first_->setFocus();
    second_->setEnabled(false);
    QAccessibleInterface* first = Accessible(first_);
    QAccessibleInterface* second = Accessible(second_);
    QAccessibleInterface* link = Accessible(link_);
    QVERIFY(first && second && link);

    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Sign in"));
    QCOMPARE(first->role(), QAccessible::Button);
    QVERIFY(first->state().focused && first->state().focusable && !first->state().disabled);
    QCOMPARE(second->text(QAccessible::Name), QStringLiteral("Close"));
    QVERIFY(second->state().disabled && !second->state().focused);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("Help"));
    QCOMPARE(link->text(QAccessible::Description), kTarget);
    QCOMPARE(link->role(), QAccessible::Link);
    QVERIFY(link->state().linked && link->state().focusable && !link->state().focused);

    // A button that shows only its image is named by its tooltip; a checkable one says
    // whether it is checked.
    second_->setText(QString());
    second_->setToolTip(QStringLiteral("Close the program"));
    second_->setCheckable(true);
    second_->setChecked(true);
    QCOMPARE(second->text(QAccessible::Name), QStringLiteral("Close the program"));
    // A checkable button reports itself as a check box, not a button.
    QCOMPARE(second->role(), QAccessible::CheckBox);
    QVERIFY(second->state().checkable && second->state().checked);
}

void KeyboardAccessTest::keysAndThePressActionPressButtonsAndOpenLinks_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("presses"); // 0 for a key that must do nothing
    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << 1;
    QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
    // Keypad Enter counts only with the keypad modifier set.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << 1;
    QTest::newRow("letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << 0;
}

void KeyboardAccessTest::keysAndThePressActionPressButtonsAndOpenLinks()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, presses);
    QSignalSpy clicks(first_, &QAbstractButton::clicked);

    first_->setFocus();
    QTest::keyClick(first_, static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(clicks.count(), presses);
    link_->setFocus();
    QTest::keyClick(link_, static_cast<Qt::Key>(key), modifiers);
    // The link reacts to the same keys as the button, so its count of opened targets matches the
    // row.
    QCOMPARE(opened_.size(), presses);

    // Assistive technology presses them through the same action.
    Accessible(first_)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    Accessible(link_)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), presses + 1);
    QCOMPARE(opened_.size(), presses + 1);
    if (presses > 0) {
        QCOMPARE(opened_.first(), kTarget);
    }
}

void KeyboardAccessTest::tabGoesThroughButtonsAndLinksShowingWhereTheFocusIs()
{
    // Focus given as if by a mouse click draws no rectangle.
    first_->setFocus(Qt::MouseFocusReason);
    QCOMPARE(FocusDotsOf(*first_), 0); // a click gives the focus without the rectangle

    QTest::keyClick(page_.get(), Qt::Key_Tab);
    QVERIFY(link_->hasFocus());
    QVERIFY(Accessible(link_)->state().focused);
    const QImage link =
        page_->grab(link_->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    // A focused link dots its top row in white on every other pixel from the first, so a
    // 41-pixel-wide label would show 21 dots.
    QCOMPARE(CountPixels(link, QRect(0, 0, link.width(), 1), kWhite), (link.width() + 1) / 2);

    QTest::keyClick(page_.get(), Qt::Key_Tab);
    QVERIFY(second_->hasFocus());
    // Focus reached by Tab shows the rectangle: (130 - 6) / 2 = 62 dots.
    QCOMPARE(FocusDotsOf(*second_), (130 - 6) / 2);

    QTest::keyClick(page_.get(), Qt::Key_Backtab);
    // Two Backtabs go from the second button through the link back to the first.
    QTest::keyClick(page_.get(), Qt::Key_Backtab);
    QVERIFY(first_->hasFocus());
    QCOMPARE(FocusDotsOf(*first_), (130 - 6) / 2);
    QCOMPARE(FocusDotsOf(*second_), 0);
}

} // namespace

int RunKeyboardAccessTests(int argc, char** argv)
{
    KeyboardAccessTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace korvex::test

#include "keyboard_access_test.moc"
