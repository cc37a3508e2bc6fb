#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace korvex {

// Keeps one running program per user. The first start holds a lock file and
// listens on a local socket; a later start finds the lock taken, asks the first through the
// socket to show its window and come to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `folder` holds the lock file and the socket (the user's runtime folder).
    explicit SingleInstance(const QString& folder);
    ~SingleInstance() override;

    // True when this process is now the one running instance. False when another holds the
    // lock; that one has then been asked to raise its window.
    bool Claim();

    // Called in the first instance each time a later start asks it to show itself.
    void OnRaiseRequest(std::function<void()> raise) { raise_ = std::move(raise); }

private:
    void AskRunningInstanceToRaise() const;
    void ServeRaiseRequests();

    QString socketPath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> raise_;
};

} // namespace korvex
