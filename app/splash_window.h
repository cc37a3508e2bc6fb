#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace korvex {

// The picture shown over the main frame while a page loads on the UI thread: bitmap 141 with
// string 229 drawn in its upper left part, and the wait cursor.
class CSplashWindow : public QWidget {
    Q_OBJECT

public:
    explicit CSplashWindow(QWidget* parent);

    // Shows the splash centred over its parent and paints it at once, so that it stays visible
    // while the caller keeps the UI thread busy.
    void ShowNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Handles window events (not user input) until the window is on screen, for at most a
    // second.
    void WaitUntilExposed();
    bool IsExposed() const;

    QImage bitmap_;
    QString text_;
};

} // namespace korvex
