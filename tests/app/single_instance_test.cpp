#include "app/single_instance.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace korvex {

namespace {

QString ProgramPath()
{
    return qEnvironmentVariable("KORVEX_TEST_BIN_DIR") + QStringLiteral("/korvex-updater");
}

// Starts the real program on the offscreen platform with its working files in dataDir and its
// session's files (the one-instance lock) in runtimeDir.
std::unique_ptr<QProcess> StartProgram(const QString& dataDir, const QString& runtimeDir)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(ProgramPath(), {QStringLiteral("--data-dir"), dataDir});
    return process;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void SecondStartRaisesTheFirstAndEnds()
    {
        QTemporaryDir dataDir;
        QTemporaryDir runtimeDir;
        SingleInstance first(runtimeDir.filePath(QStringLiteral("korvex-updater")));
        QVERIFY(QDir().mkdir(runtimeDir.filePath(QStringLiteral("korvex-updater")),
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        int raised = 0;
        first.OnRaiseRequest([&] { ++raised; });
        QVERIFY(first.Claim());

        auto second = StartProgram(dataDir.path(), runtimeDir.path());
        QVERIFY(second->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE(raised, 1);
    }

    // The lock belongs to the user, not to the data folder: a second start that names another
    // data folder still only raises the first window.
    void FirstProgramKeepsRunningWhenASecondStarts_data()
    {
        QTest::addColumn<bool>("sameDataFolder");
        QTest::newRow("same data folder") << true;
        QTest::newRow("other data folder") << false;
    }

    void FirstProgramKeepsRunningWhenASecondStarts()
    {
        QFETCH(bool, sameDataFolder);
        QTemporaryDir firstData;
        QTemporaryDir secondData;
        QTemporaryDir runtimeDir;
        auto first = StartProgram(firstData.path(), runtimeDir.path());
        QVERIFY(first->waitForStarted());
        // The first program is ready once it listens for raise requests.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(runtimeDir.filePath(QStringLiteral("korvex-updater/instance.socket"))),
            20000);

        auto second = StartProgram(sameDataFolder ? firstData.path() : secondData.path(),
                                   runtimeDir.path());
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitCode(), 0);
        QTest::qWait(200);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(!QFile::exists(firstData.filePath(QStringLiteral("instance.lock"))));

        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }
};

} // namespace korvex

QTEST_MAIN(korvex::SingleInstanceTest)
#include "single_instance_test.moc"
