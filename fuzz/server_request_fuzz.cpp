// Feeds a sequence of requests to the reference server's protocol handler, as a client that
// sends anything at all would: every reply must be one of the server's answers, a package can
// only be one of the catalog's files, and no list or package is served to an address that has
// not signed in.
//
// Input: requests separated by two zero bytes. A request is a flags byte (bits 0-1 the method,
// bit 2 the client's address, bits 4-7 the size of the pieces the body arrives in), the URL up to
// the first line end, then the body.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "online/server_keys.h"
#include "platform/code_page.h"
#include "request_handler.h"

namespace {

using namespace korvex;
using namespace korvex::server;

constexpr std::string_view kSeparator{"\0\0", 2};

const std::string& CatalogFolder()
{
    static const std::string folder = [] {
        const std::string path = fuzz::WorkFile("packages");
        std::filesystem::create_directories(path + "/Dir_1_EN.Zip");
        fuzz::Store(path + "/Arvena_V10.10_EN.Zip", "QZ package");
        fuzz::Store(path + "/calderon_V3.00_CN.zip", "QZ other");
        fuzz::Store(path + "/readme.txt", "not a package");
        return path;
    }();
    return folder;
}

RequestHandler MakeHandler()
{
    RequestHandlerOptions options;
    options.packagesFolder = CatalogFolder();
    for (const char* fault : {"login=reset*1", "list=html*1", "arvena_v10.10_en.zip=slow"}) {
        options.faults.Add(fault);
    }
    return RequestHandler(std::move(options), Accounts::Parse("tester:secret99\n"));
}

std::string MethodOf(std::uint8_t flags)
{
    static constexpr std::string_view kMethods[] = {"GET", "POST", "get", "HEAD"};
    return std::string(kMethods[flags & 3]);
}

bool IsServerStatus(unsigned status)
{
    static const std::set<unsigned> kStatuses = {200, 400, 403, 404, 405, 413};
    return kStatuses.contains(status);
}

void CheckPackage(const Reply& reply, std::string_view requested)
{
    const std::filesystem::path path(reply.packagePath);
    fuzz::Check(path.parent_path() == CatalogFolder(), "a package outside the catalog folder");
    fuzz::Check(std::filesystem::is_regular_file(path), "a package that is no file");
    fuzz::Check(platform::EqualsIgnoreAsciiCase(path.filename().string(), requested),
                "a package other than the one asked for");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    RequestHandler handler = MakeHandler();
    std::set<std::string> signedIn;
    while (!input.empty()) {
        const std::size_t end = std::min(input.find(kSeparator), input.size());
        std::string_view request = input.substr(0, end);
        input.remove_prefix(std::min(end + kSeparator.size(), input.size()));
        if (request.empty()) {
            continue;
        }
        const auto flags = static_cast<std::uint8_t>(request.front());
        request.remove_prefix(1);
        const std::size_t lineEnd = std::min(request.find('\n'), request.size());
        const std::string url(request.substr(0, lineEnd));
        std::string_view bodyBytes = request.substr(std::min(lineEnd + 1, request.size()));

        RequestBody body;
        const std::size_t piece = static_cast<std::size_t>(flags >> 4) * 700 + 1;
        for (std::size_t at = 0; at < bodyBytes.size(); at += piece) {
            body.Append(bodyBytes.substr(at, piece));
        }
        const std::string peer = (flags & 4) != 0 ? "10.0.0.2" : "127.0.0.1";
        const Reply reply = handler.Handle(url, MethodOf(flags), body, peer);

        fuzz::Check(IsServerStatus(reply.status), "an unexpected HTTP status");
        const std::string& sent = body.Bytes();
        const bool login = !sent.empty() && sent.front() == kLoginRequestTag;
        switch (reply.kind) {
        case Reply::Kind::Page:
            fuzz::Check(reply.text.starts_with("<html>"), "a page that is no web page");
            break;
        case Reply::Kind::Package:
            fuzz::Check(signedIn.contains(peer), "a package for an address not signed in");
            CheckPackage(reply, std::string_view(sent).substr(1));
            break;
        case Reply::Kind::Text:
            if (login && reply.text == kLoginAccepted) {
                signedIn.insert(peer);
            } else if (!login) {
                fuzz::Check(signedIn.contains(peer), "a list for an address not signed in");
                fuzz::Check(sent == kListRequestBody, "a list for another request");
            }
            break;
        }
    }
    return 0;
}
