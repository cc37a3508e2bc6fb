// --help and --version answer without a display: the program is started with no window system
// to connect to and must print and end with exit code 0.
#include <QProcess>
#include <QTest>

namespace korvex {

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the arguments, the exit code expected and a text that must appear somewhere
    // in the combined output; an unknown option must end with code 2 and name the option.
    void AnswersWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("--data-dir <FOLDER>");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("korvex-updater " KORVEX_VERSION);
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--no-such-option")} << 2
                                        << QStringLiteral("no-such-option");
    }

    void AnswersWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these three variables removed the child has no window system to reach, so only an
        // answer that needs no display can succeed.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        program.setProcessEnvironment(environment);
        // The program is found through KORVEX_TEST_BIN_DIR, which must name the build's binary
        // folder.
        program.start(qEnvironmentVariable("KORVEX_TEST_BIN_DIR") +
                          QStringLiteral("/korvex-updater"),
                      arguments);
        // A program that hangs fails after 20 seconds instead of blocking the run.
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        // Standard output and error are joined so the test passes whichever stream the answer is
        // written to; on failure the whole output is printed.
        const QString output =
            QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        QVERIFY2(output.contains(expected), qPrintable(output));
    }
};

} // namespace korvex

QTEST_GUILESS_MAIN(korvex::CommandLineTest)
#include "command_line_test.moc"
