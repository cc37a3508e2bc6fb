// Starts the windowed program as usual and ends it as soon as its first page has been painted,
// printing how long that took from the start of main. Run under hyperfine to include the
// process start; run on the offscreen platform to leave the display server out.
#include "app/parent_view.h"
#include "app/update_korvex_app.h"

#include <QEvent>

#include <chrono>
#include <cstdio>

namespace {

class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(std::chrono::steady_clock::time_point start) : start_(start) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<korvex::CParentView*>(watched)) {
            // Let this paint finish, then end.
            QMetaObject::invokeMethod(
                qApp,
                [start = start_] {
                    const auto elapsed = std::chrono::steady_clock::now() - start;
                    std::printf("first page painted after %.1f ms\n",
                                std::chrono::duration<double, std::milli>(elapsed).count());
                    QApplication::exit(0);
                },
                Qt::QueuedConnection);
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    korvex::CUpdateKorvexApp app(argc, argv);
    FirstPaintWatcher watcher(start);
    app.installEventFilter(&watcher);
    return app.Run();
}
