// The texts of the shipped language libraries fit the rectangles the pages draw them in, in
// the library's own font face at the page font sizes.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QtTest>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/plx_reader.h"

namespace {

using korvex::platform::PlxFile;

enum class Layout { OneLine, Wrapped, ButtonCaption };

// A button lays its caption out, word-wrapped, in the 110 pixels right of its caption indent
// and centres the block there.
constexpr int kCaptionAreaWidth = 110;

struct Slot {
    std::uint32_t id;
    int width;
    int height;
    int pixelSize;
    Layout layout;
};

// Where the pages draw the texts. Texts drawn in the page's current font are measured at
// 16 pixels, the largest page font. Button captions are centred beside a 32-pixel image, so
// their block may be at most 82 pixels wide: a caption that fits the caption area on one line
// but is wider than that runs into the image, so it needs a line break of its own. Status
// cells and column headers leave 8 pixels of padding.
const Slot kSlots[] = {
    // start page
    {223, 600, 20, 16, Layout::OneLine},
    {224, 600, 40, 16, Layout::Wrapped},
    {167, 150, 20, 16, Layout::OneLine},
    {170, 300, 20, 16, Layout::OneLine},
    {168, 82, 40, 14, Layout::ButtonCaption},
    {169, 82, 40, 14, Layout::ButtonCaption},
    {206, 82, 40, 14, Layout::ButtonCaption},
    // every page
    {131, 82, 40, 13, Layout::ButtonCaption},
    {158, 300, 18, 13, Layout::OneLine}, // nothing to its right until x 580
    {159, 180, 18, 13, Layout::OneLine}, // from x 580 to the window's edge
    // online update page
    {183, 250, 16, 16, Layout::OneLine},
    {174, 100, 16, 16, Layout::OneLine},
    {175, 100, 16, 16, Layout::OneLine},
    {142, 140, 16, 14, Layout::OneLine},
    {186, 100, 16, 13, Layout::OneLine},
    {184, 82, 40, 13, Layout::ButtonCaption},
    {185, 82, 40, 13, Layout::ButtonCaption},
    {228, 250, 20, 13, Layout::OneLine},
    {177, 42, 20, 13, Layout::OneLine},
    {178, 92, 20, 13, Layout::OneLine},
    {207, 42, 20, 13, Layout::OneLine},
    {179, 62, 20, 13, Layout::OneLine},
    {180, 62, 20, 13, Layout::OneLine},
    {181, 72, 20, 13, Layout::OneLine},
    {202, 72, 20, 13, Layout::OneLine},
    {203, 72, 20, 13, Layout::OneLine},
    {204, 72, 20, 13, Layout::OneLine},
    {205, 72, 20, 13, Layout::OneLine},
    {212, 72, 20, 13, Layout::OneLine},
    {217, 72, 20, 13, Layout::OneLine},
    {187, 220, 52, 14, Layout::Wrapped},
    {189, 220, 52, 14, Layout::Wrapped},
    {191, 220, 52, 14, Layout::Wrapped},
    {192, 220, 52, 14, Layout::Wrapped},
    {193, 220, 52, 14, Layout::Wrapped},
    {194, 220, 52, 14, Layout::Wrapped},
    {198, 220, 52, 14, Layout::Wrapped},
    {200, 220, 52, 14, Layout::Wrapped},
    {218, 220, 52, 14, Layout::Wrapped},
    {1140, 220, 52, 14, Layout::Wrapped},
    {1182, 220, 52, 14, Layout::Wrapped},
    {1183, 220, 52, 14, Layout::Wrapped},
    {1163, 220, 52, 14, Layout::Wrapped},
    // local update page
    {133, 160, 16, 14, Layout::OneLine},
    {134, 140, 16, 14, Layout::OneLine},
    {132, 68, 18, 13, Layout::OneLine},
    {140, 56, 24, 13, Layout::OneLine}, // 80 less the 20-pixel caption indent and borders
    {130, 82, 40, 13, Layout::ButtonCaption},
    {138, 140, 18, 14, Layout::OneLine},
    {144, 120, 17, 13, Layout::OneLine},
    {146, 120, 16, 13, Layout::OneLine},
    {145, 120, 16, 13, Layout::OneLine},
    {141, 100, 18, 14, Layout::OneLine},
    {150, 260, 40, 13, Layout::Wrapped},
    {151, 260, 40, 13, Layout::Wrapped},
    {152, 260, 40, 13, Layout::Wrapped},
    {153, 260, 58, 13, Layout::Wrapped},
    {1104, 280, 20, 13, Layout::OneLine},
    {139, 76, 20, 14, Layout::OneLine},
    {1130, 140, 16, 13, Layout::OneLine}, // beside 145, up to the label of the list
    {1131, 600, 20, 14, Layout::OneLine}, // the status line, with the count after it
    // deletion page
    {206, 82, 40, 13, Layout::ButtonCaption},
    {147, 160, 16, 16, Layout::OneLine},
    {211, 300, 18, 16, Layout::OneLine},
    {210, 300, 18, 16, Layout::OneLine},
    {209, 300, 18, 16, Layout::OneLine},
    // splash window
    {229, 200, 180, 16, Layout::Wrapped},
};

std::optional<PlxFile> OpenShipped(const char* name)
{
    const char* binDir = std::getenv("KORVEX_TEST_BIN_DIR");
    return PlxFile::Open(std::string(binDir ? binDir : ".") + "/" + name);
}

QString Text(const PlxFile& file, std::uint32_t id)
{
    return QString::fromStdString(file.String(id).value_or(""));
}

} // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void TextsFitTheirRectangles_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("English") << "en-US.plx";
        QTest::newRow("Chinese") << "zh-CN.plx";
    }

    void TextsFitTheirRectangles()
    {
        QFETCH(QString, library);
        const auto file = OpenShipped(library.toUtf8().constData());
        QVERIFY(file.has_value());
        const QString face = Text(*file, 143);
        QVERIFY2(QFontDatabase::families().contains(face),
                 qPrintable("font not installed: " + face));

        QStringList failures;
        for (const Slot& slot : kSlots) {
            QFont font(face);
            font.setPixelSize(slot.pixelSize);
            const QFontMetrics metrics(font);
            const QString text = Text(*file, slot.id);
            const int flags =
                slot.layout == Layout::OneLine ? Qt::TextSingleLine : Qt::TextWordWrap;
            const int layoutWidth =
                slot.layout == Layout::ButtonCaption ? kCaptionAreaWidth : slot.width;
            const QRect needed = metrics.boundingRect(QRect(0, 0, layoutWidth, 1000), flags, text);
            const QString where = QString("string %1 \"%2\" needs %3 x %4, has %5 x %6")
                                      .arg(slot.id)
                                      .arg(text)
                                      .arg(needed.width())
                                      .arg(needed.height())
                                      .arg(slot.width)
                                      .arg(slot.height);
            // The pages grow a one-line rectangle to the height of its line; wrapped text must
            // fit its rectangle, which clips it.
            const int allowedHeight = slot.layout == Layout::OneLine
                                          ? std::max(slot.height, needed.height())
                                          : slot.height;
            if (needed.width() > slot.width || needed.height() > allowedHeight) {
                failures << where;
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // The composed progress messages of the online page, with a long package name.
    void ComposedMessagesFit_data() { TextsFitTheirRectangles_data(); }

    void ComposedMessagesFit()
    {
        QFETCH(QString, library);
        const auto file = OpenShipped(library.toUtf8().constData());
        QVERIFY(file.has_value());
        QFont font(Text(*file, 143));
        font.setPixelSize(14);
        const QFontMetrics metrics(font);
        const QString item = "landrover_V12.34_EN";
        const QStringList messages = {
            QString("%1 %2 %3! %4:%5 KB/s")
                .arg(Text(*file, 213), item, Text(*file, 214), Text(*file, 216), "1234.56"),
            QString("%1 %2 %3!%4:%5/%6 B")
                .arg(Text(*file, 213), item, Text(*file, 214), Text(*file, 215), "12345678",
                     "87654321"),
            QString("%1 %2 %3").arg(Text(*file, 214), item, Text(*file, 222)),
        };
        QStringList failures;
        for (const QString& message : messages) {
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, 220, 1000), Qt::TextWordWrap, message);
            if (needed.width() > 220 || needed.height() > 52) {
                failures << QString("\"%1\" needs %2 x %3")
                                .arg(message)
                                .arg(needed.width())
                                .arg(needed.height());
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
