/*
 * Qt Test cases for CHyperLink on a page filled with a known colour. init builds a
 * PressCountingPage and waits for it to be exposed. It also installs an opener through
 * CHyperLink::SetOpener that records targets in opened_ instead of launching anything. cleanup
 * clears the opener and deletes the page along with its links. AddLink follows the page's creation
 * order of geometry, font, then InitialiseLink, and the tests expect the label to be fitted and
 * dressed after that. Pixel checks grab the page under the link, so whatever the link leaves
 * undrawn shows the page colour.
 */
#include "widgets/hyper_link.h"

#include "support/temp_dir.h"
#include "widget_pixels.h"
#include "widgets_tests.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <QFile>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace korvex::test {
namespace {

// The page colour differs from the white caption and the hover colour, so every grabbed pixel
// falls into one of the three.
const QColor kPageColour(10, 60, 110);
const QColor kWhite(255, 255, 255);
const QColor kHover(213, 145, 57);
const QRect kStartRect(20, 50, 180, 18);
const QString kTarget = QStringLiteral("http://www.example.com/");

// Stands for a page, which starts dragging the window on a press that reaches it.
class PressCountingPage : public QWidget {
public:
    // Qt passes a press the link does not accept on to its parent, so a count of 0 shows the link
    // took it.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class HyperLinkTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void captionIsWhiteOnThePageAndHoverColourWhileThePointerIsOver();
    void hoverEndsWhenThePointerLeavesEvenWithoutLeaveEvent();
    void fitsItselfToItsCaptionKeepingTheAlignedEdge_data();
    void fitsItselfToItsCaptionKeepingTheAlignedEdge();
    void emptyCaptionOrTargetTakesTheOther_data();
    void emptyCaptionOrTargetTakesTheOther();
    void clickOpensTheTargetOnceAndKeepsTheLinkColour();
    void desktopOpenerHandsTheUrlToXdgOpen();

private:
    CHyperLink* AddLink(const QString& caption, const QString& target,
                        const QFont& font = SharpFont());
    QImage GrabLinkArea(const CHyperLink& link);
    void ClickOn(CHyperLink& link, bool doubleClick);

    std::unique_ptr<PressCountingPage> page_;
    QStringList opened_;
};

void HyperLinkTest::init()
{
    page_ = std::make_unique<PressCountingPage>();
    page_->resize(400, 200);
    QPalette background = page_->palette();
    background.setColor(QPalette::Window, kPageColour);
    page_->setPalette(background);
    page_->setAutoFillBackground(true);
    page_->show();
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    opened_.clear();
    // The opener captures `this`, which is why cleanup must clear it before the test object goes
    // away.
    CHyperLink::SetOpener([this](const QString& target) { opened_.append(target); });
}

void HyperLinkTest::cleanup()
{
    // An empty function takes this test's recorder out of CHyperLink.
    CHyperLink::SetOpener({});
    page_.reset();
}

// Created the way a page creates its links: caption and target, starting rectangle, font,
// then the initialisation.
CHyperLink* HyperLinkTest::AddLink(const QString& caption, const QString& target, const QFont& font)
{
    auto* link = new CHyperLink(caption, target, page_.get());
    link->setGeometry(kStartRect);
    link->setFont(font);
    link->InitialiseLink();
    link->show();
    return link;
}

// The page with the link on it, so that what shows through the link is visible too.
QImage HyperLinkTest::GrabLinkArea(const CHyperLink& link)
{
    // Converting to RGB32 makes pixelColor comparable with the opaque test colours.
    return page_->grab(link.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
}

void HyperLinkTest::ClickOn(CHyperLink& link, bool doubleClick)
{
    // Sent to the window at the mapped point, the click reaches whichever widget lies there, as a
    // real click would.
    const QPoint inWindow = link.mapTo(page_.get(), link.rect().center());
    if (doubleClick) {
        QTest::mouseDClick(page_->windowHandle(), Qt::LeftButton, {}, inWindow);
    } else {
        QTest::mouseClick(page_->windowHandle(), Qt::LeftButton, {}, inWindow);
    }
}

void HyperLinkTest::captionIsWhiteOnThePageAndHoverColourWhileThePointerIsOver()
{
    QFont underlined = SharpFont();
    underlined.setUnderline(true);
    // A caption without descenders: nothing of it lies below the baseline.
    CHyperLink* link = AddLink(QStringLiteral("Home"), kTarget, underlined);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->toolTip(), kTarget);

    const QImage normal = GrabLinkArea(*link);
    // Caption pixels and page pixels must together fill the whole area, so no third colour, such
    // as an underline in another shade, may appear.
    const int area = normal.width() * normal.height();
    const int white = CountPixels(normal, normal.rect(), kWhite);
    QVERIFY(white > 0);
    // Everything that is not caption is the page showing through.
    QCOMPARE(CountPixels(normal, normal.rect(), kPageColour), area - white);
    // Never underlined, even with an underlined page font.
    const int baseline = QFontMetrics(link->font()).ascent();
    const QRect belowBaseline(0, baseline + 1, normal.width(), normal.height() - baseline - 1);
    QCOMPARE(CountPixels(normal, belowBaseline, kWhite), 0);

    QTest::mouseMove(link, link->rect().center());
    // The hover count must equal the white count: the same glyph pixels are recoloured, with none
    // added or lost.
    QTRY_COMPARE(CountPixels(GrabLinkArea(*link), normal.rect(), kHover), white);
    QTest::mouseMove(page_.get(), QPoint(300, 150));
    QTRY_COMPARE(CountPixels(GrabLinkArea(*link), normal.rect(), kWhite), white);
}

void HyperLinkTest::hoverEndsWhenThePointerLeavesEvenWithoutLeaveEvent()
{
    CHyperLink* link = AddLink(QStringLiteral("Support"), kTarget);
    // The filter returns true for every Leave event, so the link never receives one and must end
    // the hover some other way.
    struct LeaveEventSwallower : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            return event->type() == QEvent::Leave;
        }
    } swallower;
    link->installEventFilter(&swallower);

    QTest::mouseMove(link, link->rect().center());
    QTRY_VERIFY(CountPixels(GrabLinkArea(*link), link->rect(), kHover) > 0);
    QTest::mouseMove(page_.get(), QPoint(300, 150));
    QTRY_COMPARE(CountPixels(GrabLinkArea(*link), link->rect(), kHover), 0);
    QVERIFY(CountPixels(GrabLinkArea(*link), link->rect(), kWhite) > 0);
}

void HyperLinkTest::fitsItselfToItsCaptionKeepingTheAlignedEdge_data()
{
    // Expected rectangles are computed from the font's metrics, keeping the aligned edge of the
    // 20, 50, 180, 18 start rectangle: the right row's left edge is 20 + 180 - width, and centred
    // rows split the spare room in half.
    const QFontMetrics metrics(SharpFont());
    const QString caption = QStringLiteral("Brindlemar online");
    const int width = metrics.horizontalAdvance(caption);
    const int height = metrics.height();
    const QRect& start = kStartRect;

    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("left") << caption << int(Qt::AlignLeft | Qt::AlignTop)
                          << QRect(start.left(), start.top(), width, height);
    QTest::newRow("centred") << caption << int(Qt::AlignHCenter | Qt::AlignVCenter)
                             << QRect(start.left() + (start.width() - width) / 2,
                                      start.top() + (start.height() - height) / 2, width, height);
    QTest::newRow("right") << caption << int(Qt::AlignRight | Qt::AlignTop)
                           << QRect(start.left() + start.width() - width, start.top(), width,
                                    height);
    // An empty caption fits to width 0 but keeps the font's line height.
    QTest::newRow("empty") << QString() << int(Qt::AlignLeft | Qt::AlignTop)
                           << QRect(start.left(), start.top(), 0, height);
}

void HyperLinkTest::fitsItselfToItsCaptionKeepingTheAlignedEdge()
{
    QFETCH(QString, caption);
    QFETCH(int, alignment);
    QFETCH(QRect, fitted);
    // Built by hand because the alignment must be set before InitialiseLink; the caption doubles
    // as the target.
    auto* link = new CHyperLink(caption, caption, page_.get());
    link->setGeometry(kStartRect);
    link->setFont(SharpFont());
    link->setAlignment(Qt::Alignment(alignment));
    link->InitialiseLink();
    link->show();

    QCOMPARE(link->geometry(), fitted);
    if (!caption.isEmpty()) {
        // The whole caption is drawn inside the fitted label.
        const QRect drawn = BoundingBoxOf(page_->grab().toImage(), kWhite);
        QVERIFY(fitted.contains(drawn));
        // The drawn text must nearly fill the width, so the label is not fitted wider than its
        // caption.
        QVERIFY(drawn.width() >= fitted.width() - 3);
    }
}

void HyperLinkTest::emptyCaptionOrTargetTakesTheOther_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("shownCaption");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("both") << QStringLiteral("Support") << kTarget << QStringLiteral("Support")
                          << QStringList{kTarget};
    // Without a caption the target is shown; without a target the caption is opened; with neither,
    // a click opens nothing.
    QTest::newRow("no caption") << QString() << kTarget << kTarget << QStringList{kTarget};
    QTest::newRow("no target") << QStringLiteral("www.example.org") << QString()
                               << QStringLiteral("www.example.org")
                               << QStringList{QStringLiteral("www.example.org")};
    QTest::newRow("neither") << QString() << QString() << QString() << QStringList{};
}

void HyperLinkTest::emptyCaptionOrTargetTakesTheOther()
{
    QFETCH(QString, caption);
    QFETCH(QString, target);
    QFETCH(QString, shownCaption);
    QFETCH(QStringList, opened);
    CHyperLink* link = AddLink(caption, target);
    // Without a caption the link is fitted to no width at all; widen it so the click lands.
    link->resize(std::max(link->width(), 4), link->height());

    QCOMPARE(link->text(), shownCaption);
    ClickOn(*link, false);
    QCOMPARE(opened_, opened);
}

void HyperLinkTest::clickOpensTheTargetOnceAndKeepsTheLinkColour()
{
    CHyperLink* link = AddLink(QStringLiteral("Support"), kTarget);
    QTest::mouseMove(link, link->rect().center());
    // Hover is set up first so the check after the click can show the click ended it.
    QTRY_VERIFY(CountPixels(GrabLinkArea(*link), link->rect(), kHover) > 0);

    ClickOn(*link, false);
    QCOMPARE(opened_, QStringList{kTarget});
    // The page saw no press, so the link consumed the click.
    QCOMPARE(page_->presses, 0);
    // Not shown as visited: the link colour even with the pointer still over it.
    QCOMPARE(CountPixels(GrabLinkArea(*link), link->rect(), kHover), 0);
    QVERIFY(CountPixels(GrabLinkArea(*link), link->rect(), kWhite) > 0);

    link->SetTarget(QStringLiteral("http://example.net/"));
    // SetTarget updates the tooltip along with the target.
    QCOMPARE(link->toolTip(), QStringLiteral("http://example.net/"));
    ClickOn(*link, true);
    // A double click adds only one entry, so the link opens the new target once, not twice.
    QCOMPARE(opened_, (QStringList{kTarget, QStringLiteral("http://example.net/")}));
}

// A stand-in xdg-open on PATH records its arguments, so the real opener runs without a
// browser.
void HyperLinkTest::desktopOpenerHandsTheUrlToXdgOpen()
{
    TempDir folder;
    const std::string record = folder / "opened.txt";
    const std::filesystem::path script = folder.Path() / "xdg-open";
    // The script writes to a .tmp file and then renames it, so the record appears only once
    // complete and the wait below never reads half a file.
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp'\nmv '" + record +
                          ".tmp' '" + record + "'\n");
    // owner_all includes the execute bit, which the shell needs to run the script.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });
    // Prepending the folder makes this xdg-open the first one found on PATH.
    qputenv("PATH", QByteArray::fromStdString(folder.Path().string()) + ":" + oldPath);
    // Both variables are cleared so the outcome does not depend on how the environment sets them.
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    // An empty opener lets the click take CHyperLink's default path, which the test expects to
    // call xdg-open.
    CHyperLink::SetOpener({});

    CHyperLink* link = AddLink(QStringLiteral("Support"), QStringLiteral("www.example.com"));
    ClickOn(*link, false);
    QTRY_VERIFY(QFile::exists(QString::fromStdString(record)));
    QCOMPARE(ReadFile(record), std::string("http://www.example.com\n"));
}

} // namespace

int RunHyperLinkTests(int argc, char** argv)
{
    HyperLinkTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace korvex::test

#include "hyper_link_test.moc"
