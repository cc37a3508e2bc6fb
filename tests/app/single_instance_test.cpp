#include "app/single_instance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace korvex {

namespace {

QString ProgramPath()
{
    return qEnvironmentVariable("KORVEX_TEST_BIN_DIR") + QStringLiteral("/korvex-updater");
}

// Starts the real program on the offscreen platform with its working files in dataDir.
std::unique_ptr<QProcess> StartProgram(const QString& dataDir)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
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
        SingleInstance first(dataDir.path());
        int raised = 0;
        first.OnRaiseRequest([&] { ++raised; });
        QVERIFY(first.Claim());

        auto second = StartProgram(dataDir.path());
        QVERIFY(second->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE(raised, 1);
    }

    void FirstProgramKeepsRunningWhenASecondStarts()
    {
        QTemporaryDir dataDir;
        auto first = StartProgram(dataDir.path());
        QVERIFY(first->waitForStarted());
        // The first program is ready once it listens for raise requests.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataDir.filePath(QStringLiteral("instance.socket"))),
                                 20000);

        auto second = StartProgram(dataDir.path());
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitCode(), 0);
        QTest::qWait(200);
        QCOMPARE(first->state(), QProcess::Running);

        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }
};

} // namespace korvex

QTEST_MAIN(korvex::SingleInstanceTest)
#include "single_instance_test.moc"
