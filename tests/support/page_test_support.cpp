/*
 * Helpers for page tests that drive Qt widgets: they check a check box's indicator geometry, load
 * the language library into GlobalData, activate a page's frame, and answer message boxes. The
 * answerer polls with a 10 ms timer, so a modal box opened inside a click handler is still
 * answered while the test waits in the event loop.
 */
#include "page_test_support.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QApplication>
#include <QTest>

#include "app/main_frame.h"
#include "app/parent_view.h"

#include "core/global_data.h"

namespace korvex::test {

bool ShowsWholeIndicator(const QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // The indicator rectangle is in the box's own coordinates. An empty rectangle counts as not
    // shown.
    return !indicator.isEmpty() && box->rect().contains(indicator);
}

bool LoadBuiltLanguageLibrary(platform::LangId language)
{
    const char* binDir = std::getenv("KORVEX_TEST_BIN_DIR");
    LanguageLibrary& library = GlobalData().languageLibrary;
    library.RegisterLibraries(binDir != nullptr ? binDir : ".");
    // The current id is reset first, so the CurrentId comparison after selecting reflects this
    // selection and not an earlier one.
    library.SetCurrentId(0);
    return library.SelectLanguage({language, language, language}) &&
           library.CurrentId() == language;
}

bool ShowActivePage(CMainFrame& frame, CParentView* page)
{
    frame.SetActiveView(page);
    frame.show();
    frame.activateWindow();
    return QTest::qWaitForWindowActive(&frame);
}

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer)
{
    connect(&poll_, &QTimer::timeout, this, &MessageBoxAnswerer::AnswerOpenBox);
    poll_.start(10);
}

void MessageBoxAnswerer::AnswerOpenBox()
{
    // Only the active modal widget is looked at, and only when it is a visible QMessageBox; any
    // other modal window is left alone.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    ++count_;
    lastText_ = box->text();
    lastTitle_ = box->windowTitle();
    lastIcon_ = box->icon();
    // The count and texts are recorded before the action runs, and the action runs for every box.
    if (beforeAnswer_) {
        beforeAnswer_();
    }
    // A box that lacks the requested button is rejected, so it still closes.
    if (QAbstractButton* button = box->button(answer_)) {
        button->click();
    } else {
        box->reject();
    }
}

} // namespace korvex::test
