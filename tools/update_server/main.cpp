// korvex-update-server: the reference update server for the online update, for tests, demos and
// benchmarks on a local machine.

#include "update_server.h"

#include "platform/file_system.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>

int main(int argc, char** argv)
{
    using namespace korvex::server;

    ServerOptions options;
    RequestHandlerOptions protocol;
    std::string accountsFile;
    std::vector<std::string> faults;
    // The defaults are taken from the protocol options so that the help text shows them. The
    // session time becomes minutes, 1800 seconds giving 30.
    std::uint64_t slowRate = protocol.faults.SlowRate();
    long sessionMinutes = protocol.sessionExpiry.count() / 60;

    CLI::App app{"Reference update server: answers logins, the software list and package "
                 "downloads on /WifiServer.aspx."};
    app.add_option("--packages", protocol.packagesFolder,
                   "folder of the offered packages, <name>_<version>_<language>.Zip")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("--accounts", accountsFile, "accounts file, one user:password per line")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--bind", options.bindAddress, "IPv4 address to listen on")
        ->capture_default_str();
    app.add_option("--port", options.port, "port to listen on; 0 picks a free one")
        ->capture_default_str();
    app.add_option("--list-file", protocol.listFile,
                   "answer the list request with this file's bytes instead of the packages")
        ->check(CLI::ExistingFile);
    app.add_option("--accept-answer", protocol.acceptAnswer, "answer to an accepted login")
        ->capture_default_str();
    app.add_option("--session-minutes", sessionMinutes,
                   "how long a login serves list and download requests from its address")
        ->capture_default_str();
    app.add_option("--fault", faults,
                   "TARGET=MODE[*COUNT]: make the answer for TARGET (login, list or a package file "
                   "name) misbehave, every time or only the first COUNT times; MODE is "
                   "wrong-magic, cut-short, stall, reset, html, slow or no-length");
    app.add_option("--slow-rate", slowRate, "bytes per second of a slow answer")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    std::string certificateFile;
    std::string keyFile;
    CLI::Option* certificateOption =
        app.add_option("--tls-cert", certificateFile,
                       "serve TLS (https) only, with this PEM certificate (chain)")
            ->check(CLI::ExistingFile);
    CLI::Option* keyOption =
        app.add_option("--tls-key", keyFile, "the PEM private key of --tls-cert")
            ->check(CLI::ExistingFile);
    // Certificate and key are demanded together, so when a certificate is given below, the key
    // file is given too.
    certificateOption->needs(keyOption);
    keyOption->needs(certificateOption);
    // Returns from main on a parse error or after --help.
    CLI11_PARSE(app, argc, argv);

    // The files are read only when TLS was asked for; an empty options.tlsCertificate later means
    // plain HTTP.
    if (!certificateFile.empty() &&
        (korvex::platform::ReadWholeFile(certificateFile, options.tlsCertificate) !=
             korvex::platform::ReadStatus::Read ||
         korvex::platform::ReadWholeFile(keyFile, options.tlsKey) !=
             korvex::platform::ReadStatus::Read)) {
        std::cerr << "cannot read the TLS certificate or key\n";
        return 2;
    }

    // Every fault spec is checked before the server starts. One bad spec ends the run with status
    // 2, like the other input errors.
    for (const auto& fault : faults) {
        if (!protocol.faults.Add(fault)) {
            std::cerr << "unknown fault: " << fault << "\n";
            return 2;
        }
    }
    protocol.faults.SetSlowRate(slowRate);
    protocol.sessionExpiry = std::chrono::minutes(sessionMinutes);
    auto accounts = Accounts::Load(accountsFile);
    if (!accounts) {
        std::cerr << "cannot read the accounts file " << accountsFile << "\n";
        return 2;
    }

    // The signals that end the server are taken by sigwait below; every thread started from here
    // on inherits the blocked mask.
    sigset_t endSignals;
    // The mask is set before the server exists because its threads are started by Start and
    // inherit it. Otherwise SIGINT could arrive on a connection thread and end the process instead
    // of reaching sigwait.
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    // A write to a client that has gone away then fails with an error instead of killing the
    // process. The cut-short, stall and reset faults lead to exactly that.
    std::signal(SIGPIPE, SIG_IGN);

    UpdateServer server(std::move(options), std::move(protocol), std::move(*accounts));
    std::string error;
    // A failure to start exits with 1, kept apart from the input errors' 2.
    if (!server.Start(error)) {
        std::cerr << error << "\n";
        return 1;
    }
    // The port is read back from the running server, so with --port 0 the line shows the port that
    // was picked. The flush lets a test reading stdout through a pipe see the line at once.
    std::printf("listening on %s:%u\n", app.get_option("--bind")->as<std::string>().c_str(),
                static_cast<unsigned>(server.Port()));
    std::fflush(stdout);

    int received = 0;
    // Main sleeps here until SIGINT or SIGTERM. Stop then ends the connections, including stalled
    // and slow answers.
    sigwait(&endSignals, &received);
    server.Stop();
    return 0;
}
