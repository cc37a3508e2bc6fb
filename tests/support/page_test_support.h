#pragma once

#include <functional>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/system_language.h"

class QCheckBox;
namespace korvex {
class CMainFrame;
class CParentView;
} // namespace korvex

namespace korvex::test {

// Makes the page the frame's active view, shows the frame and waits until its window is
// active, so that keyboard input reaches it. False when the window never became active.
bool ShowActivePage(CMainFrame& frame, CParentView* page);

// Loads the language library built beside the program (KORVEX_TEST_BIN_DIR) into the shared
// state, so that pages show their real texts. False when it cannot be loaded.
bool LoadBuiltLanguageLibrary(platform::LangId language = platform::kLangEnglishUs);

// Whether the check box is large enough for the box its style draws: no edge is cut off.
bool ShowsWholeIndicator(const QCheckBox* box);

// Answers every message box that opens while it lives with the given button, and remembers
// what the boxes showed. A test that expects no box keeps one too, so that a wrong box cannot
// hang it.
class MessageBoxAnswerer : public QObject {
    Q_OBJECT

public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer);

    // Runs the action while the box is open, just before answering it.
    void BeforeAnswer(std::function<void()> action) { beforeAnswer_ = std::move(action); }

    int Count() const { return count_; }
    QString LastText() const { return lastText_; }
    QString LastTitle() const { return lastTitle_; }
    QMessageBox::Icon LastIcon() const { return lastIcon_; }

private:
    void AnswerOpenBox();

    QMessageBox::StandardButton answer_;
    std::function<void()> beforeAnswer_;
    QTimer poll_;
    int count_ = 0;
    QString lastText_;
    QString lastTitle_;
    QMessageBox::Icon lastIcon_ = QMessageBox::NoIcon;
};

} // namespace korvex::test
