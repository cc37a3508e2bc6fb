/*
 * Makes throwaway TLS certificates by running the openssl program. MakeTestCertificates creates
 * the folder, makes two self-signed authorities, then two server certificates signed by the first
 * one. It fills `certificates` with the file paths only after every step has succeeded. Run
 * prefixes the program name and copies the program's output into `error` on a non-zero exit. Each
 * step is chained with ||, so the first failure stops the rest and its message stays in `error`.
 */
#include "test_certificates.h"

#include "run_command.h"
#include "temp_dir.h"

#include <filesystem>
#include <vector>

namespace korvex::test {

namespace {

// A new elliptic-curve key: quick to make, and every TLS library here reads it.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

bool Run(std::vector<std::string> argv, std::string& error)
{
    // The program name becomes argv[0], so callers pass only the subcommand and its options.
    argv.insert(argv.begin(), "openssl");
    const CommandResult result = RunCommand(argv);
    if (result.exitCode != 0) {
        // `error` is written only on failure; a successful run leaves it untouched.
        error = result.output;
        return false;
    }
    return true;
}

bool MakeAuthority(const std::string& stem, const std::string& name, std::string& error)
{
    std::vector<std::string> argv = {
        "req",     "-x509",       "-days",   "2",
        "-subj",   "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
        "-keyout", stem + ".key", "-out",    stem + ".pem"};
    // The key options go in after "req" and "-x509" at index 2, so the request makes its own
    // unencrypted key instead of reading an existing one.
    argv.insert(argv.begin() + 2, kNewKey.begin(), kNewKey.end());
    return Run(argv, error);
}

// A server certificate with the subject alternative name `altName`, signed by the authority.
bool MakeServerCertificate(const std::string& stem, const std::string& altName,
                           const std::string& authorityStem, std::string& error)
{
    std::vector<std::string> request = {
        "req", "-subj", "/CN=Korvex test server", "-keyout", stem + ".key", "-out", stem + ".csr"};
    // Here the key options follow "req" at index 1.
    request.insert(request.begin() + 1, kNewKey.begin(), kNewKey.end());
    // The signing step below reads this file through -extfile, so it must exist before that step
    // runs.
    WriteFile(stem + ".ext", "subjectAltName=" + altName + "\n");
    // With &&, signing runs only if the request succeeded; -CAcreateserial makes the authority's
    // serial file when it is missing.
    return Run(request, error) &&
           Run({"x509", "-req", "-days", "2", "-in", stem + ".csr", "-CA", authorityStem + ".pem",
                "-CAkey", authorityStem + ".key", "-CAcreateserial", "-extfile", stem + ".ext",
                "-out", stem + ".pem"},
               error);
}

} // namespace

bool MakeTestCertificates(const std::string& folder, TestCertificates& certificates,
                          std::string& error)
{
    std::filesystem::create_directories(folder);
    const std::string authority = folder + "/authority";
    const std::string other = folder + "/other-authority";
    const std::string server = folder + "/server";
    const std::string otherHost = folder + "/other-host";
    // Order matters: the authority has to exist before the two server certificates are signed with
    // its key, and `other` signs nothing.
    if (!MakeAuthority(authority, "Korvex test authority", error) ||
        !MakeAuthority(other, "Another authority", error) ||
        !MakeServerCertificate(server, "IP:127.0.0.1", authority, error) ||
        !MakeServerCertificate(otherHost, "DNS:localhost", authority, error)) {
        return false;
    }
    // The values follow the struct's field order: authority, other authority, then certificate and
    // key for each server.
    certificates = {authority + ".pem", other + ".pem",     server + ".pem",
                    server + ".key",    otherHost + ".pem", otherHost + ".key"};
    return true;
}

} // namespace korvex::test
