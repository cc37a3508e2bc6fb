/*
 * Reads the command line in two passes that share one option set. AnswerWithoutWindow runs first
 * with a short-lived QCoreApplication, so help, version and errors are answered without a display.
 * ParseCommandLine runs later on the program's own application object and turns the options into
 * AppOptions. ProgramOptions is built fresh for each pass, so both passes know the same options.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace korvex {

namespace {

// The parser with the program's options, and the options themselves.
struct ProgramOptions {
    ProgramOptions()
    {
        parser.setApplicationDescription(
            QStringLiteral("Updates the vehicle software on the diagnostic device's memory card."));
        parser.addOptions({card, server, data});
    }

    // Must be declared before the help and version options, because their initialisers call
    // addHelpOption and addVersionOption on it.
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // The card, server and data options are only built here; the constructor body adds them to the
    // parser.
    const QCommandLineOption card{QStringLiteral("card"),
                                  QStringLiteral("Treat FOLDER as a removable drive (repeatable)."),
                                  QStringLiteral("FOLDER")};
    const QCommandLineOption server{
        QStringLiteral("server"),
        QStringLiteral("Use the update server at ADDRESS (host:port) instead of the built-in one."),
        QStringLiteral("ADDRESS")};
    const QCommandLineOption data{
        QStringLiteral("data-dir"),
        QStringLiteral("Keep working files (downloads, remembered sign-in) in FOLDER."),
        QStringLiteral("FOLDER")};
};

} // namespace

void SetProgramIdentity(QCoreApplication& app)
{
    app.setApplicationName(QStringLiteral("korvex-updater"));
    app.setApplicationVersion(QStringLiteral(KORVEX_VERSION));
}

// The local application object is destroyed when this returns, before main makes the program's own
// application object.
std::optional<int> AnswerWithoutWindow(int argc, char** argv)
{
    // An application object without a window system: it needs no display.
    QCoreApplication app(argc, argv);
    SetProgramIdentity(app);
    ProgramOptions options;
    // parse() only records errors and leaves the exit to the caller, unlike process(). For
    // example, an unknown "--foo" ends here with exit code 2.
    if (!options.parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(options.parser.errorText()));
        return 2;
    }
    if (options.parser.isSet(options.help)) {
        std::fputs(qPrintable(options.parser.helpText()), stdout);
        return 0;
    }
    if (options.parser.isSet(options.version)) {
        // Prints the name and version set by SetProgramIdentity, e.g. "korvex-updater" followed by
        // KORVEX_VERSION.
        std::printf("%s %s\n", qPrintable(app.applicationName()),
                    qPrintable(app.applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

AppOptions ParseCommandLine(const QCoreApplication& app)
{
    ProgramOptions options;
    // The same options were already parsed successfully in AnswerWithoutWindow, so this call only
    // has values left to read.
    options.parser.process(app); // prints help or the version and ends the process when asked
    return AppOptions{options.parser.values(options.card), options.parser.value(options.server),
                      options.parser.value(options.data)};
}

} // namespace korvex
