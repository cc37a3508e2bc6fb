#pragma once

#include <string>

namespace korvex::test {

// Certificates for TLS tests, made with the openssl program when a test runs: a test authority,
// a server certificate it signed for 127.0.0.1, one it signed for another host name only, and a
// second authority that signed neither.
struct TestCertificates {
    std::string authority;         // PEM certificate of the test authority
    std::string otherAuthority;    // PEM certificate of an authority that signed nothing here
    std::string serverCertificate; // for IP address 127.0.0.1, signed by `authority`
    std::string serverKey;
    std::string otherHostCertificate; // for "localhost" only, signed by `authority`
    std::string otherHostKey;
};

// Makes the certificates in `folder` (created when missing). False when openssl fails, with
// its output in `error`.
bool MakeTestCertificates(const std::string& folder, TestCertificates& certificates,
                          std::string& error);

} // namespace korvex::test
