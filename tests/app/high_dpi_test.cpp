// The pages on a scaled screen (run with QT_SCALE_FACTOR set, as CTest does at 1.5 and 2): laid
// out in the same units as at 1, drawn at the screen's resolution, bitmaps stretched smoothly,
// and no caption cut.

#include <memory>
#include <set>

#include <QApplication>
#include <QTreeWidget>
#include <QtTest>

#include "app/main_frame.h"
#include "app/qt_resources.h"
#include "card/check_type_view.h"
#include "core/global_data.h"
#include "deletion/car_file_del_view.h"
#include "local/local_update_view.h"
#include "online/net_update_view.h"
#include "support/card_folder.h"
#include "support/page_test_support.h"
#include "support/temp_dir.h"
#include "widgets/button_st.h"
#include "widgets/hyper_link.h"

namespace korvex {
namespace {

constexpr std::uint32_t kBackgroundId = 331;

qreal ScaleFactor()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
}

std::set<QRgb> ColoursOf(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y) | 0xFF000000u);
        }
    }
    return colours;
}

// Pixels whose colour the source bitmap does not have: stretching by repeating pixels makes
// none, smooth stretching blends neighbours into new ones.
int BlendedPixels(const QImage& drawn, const QImage& source)
{
    const std::set<QRgb> sourceColours = ColoursOf(source);
    int blended = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            blended += sourceColours.count(drawn.pixel(x, y) | 0xFF000000u) == 0 ? 1 : 0;
        }
    }
    return blended;
}

// At twice the size, something drawn at the page's own resolution and stretched has only
// uniform 2 x 2 blocks; text drawn at the screen's resolution has finer edges.
int FineBlocks(const QImage& image, const QRect& area)
{
    int fine = 0;
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2) {
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            fine += (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
                     image.pixel(x + 1, y + 1) != p)
                        ? 1
                        : 0;
        }
    }
    return fine;
}

QImage Grab(QWidget& widget)
{
    const QPixmap pixmap = widget.grab();
    [&] { QCOMPARE(pixmap.devicePixelRatio(), ScaleFactor()); }();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class HighDpiTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> temp_;

    // Every caption of a picture button and every link fits its control, and every control
    // lies inside the page.
    static void VerifyNothingIsCut(CParentView& page)
    {
        for (QWidget* control : page.findChildren<QWidget*>()) {
            if (control->parentWidget() == &page && control->isVisible()) {
                QVERIFY2(page.rect().contains(control->geometry()),
                         qPrintable(control->objectName()));
            }
        }
        for (CButtonST* button : page.findChildren<CButtonST*>()) {
            // The caption is centred in the button with its left edge moved 20 pixels right.
            const QRect captionArea = button->rect().adjusted(20, 0, 0, 0);
            const QRect block = button->fontMetrics().boundingRect(
                captionArea, Qt::TextWordWrap | Qt::AlignHCenter, button->text());
            QVERIFY2(block.width() <= captionArea.width() && block.height() <= captionArea.height(),
                     qPrintable(button->text()));
        }
        for (CHyperLink* link : page.findChildren<CHyperLink*>()) {
            QVERIFY2(link->fontMetrics().horizontalAdvance(link->text()) <= link->width() &&
                         link->fontMetrics().height() <= link->height(),
                     qPrintable(link->text()));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(test::LoadBuiltLanguageLibrary());
        temp_ = std::make_unique<test::TempDir>();
        const std::string root = *temp_ / "card/";
        test::WriteCard(root, "KX0000000041");
        test::WriteVersion(root, "Alpha", "V10.20", {"cfg_en.ini"});
        GlobalData().cardList.AddExtraDrive(root);
        GlobalData().cardList.DetectCards();
        GlobalData().dataDir = *temp_ / "data/";
    }

    void PagesKeepTheirLayoutAndCutNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("start") << 0;
        QTest::newRow("online") << 1;
        QTest::newRow("local") << 2;
        QTest::newRow("deletion") << 3;
    }

    void PagesKeepTheirLayoutAndCutNothing()
    {
        QFETCH(int, page);
        CMainFrame frame;
        CParentView* view = nullptr;
        switch (page) {
        case 0:
            view = new CCheckTypeView(&frame);
            break;
        case 1: {
            auto* online = new CNetUpdateView(&frame);
            online->RefreshPage();
            view = online;
            break;
        }
        case 2:
            view = new CLocalUpdateView(&frame);
            break;
        default: {
            auto* deletion = new CCarFileDelView(&frame);
            deletion->LoadSelectedCard();
            view = deletion;
            break;
        }
        }
        frame.SetActiveView(view);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QCOMPARE(view->size(), QSize(760, 536));
        QCOMPARE(view->findChild<CButtonST*>("closeButton")->geometry(), QRect(518, 432, 130, 40));
        const QImage image = Grab(frame);
        QCOMPARE(image.size(), (QSizeF(760, 536) * ScaleFactor()).toSize());
        VerifyNothingIsCut(*view);
        if (ScaleFactor() == 2) {
            // The close button's caption is drawn at the screen's resolution.
            const QRect caption(2 * 518 + 2 * 20, 2 * 432, 2 * 110, 2 * 40);
            QVERIFY(FineBlocks(image, caption) > 0);
        }
    }

    void BitmapsAreStretchedSmoothly()
    {
        if (ScaleFactor() == 1) {
            QSKIP("nothing is stretched at scale 1");
        }
        // The background alone: a page base with its controls hidden.
        CMainFrame frame;
        auto* page = new CParentView(&frame);
        for (QWidget* control : page->findChildren<QWidget*>()) {
            control->hide();
        }
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QImage background = ResourceBitmap(kBackgroundId);
        QVERIFY(!background.isNull());
        QVERIFY(BlendedPixels(Grab(*page), background) > 0);

        // A button image of hard black and white stripes.
        QImage stripes(16, 16, QImage::Format_RGB32);
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                stripes.setPixel(x, y, x % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu);
            }
        }
        auto* button = new CButtonST(page);
        button->setGeometry(10, 10, 16, 16);
        button->SetImage(stripes);
        button->show();
        QVERIFY(BlendedPixels(Grab(*button), stripes) > 0);
    }
};

} // namespace korvex

QTEST_MAIN(korvex::HighDpiTest)
#include "high_dpi_test.moc"
