// Feeds arbitrary bytes as the remembered sign-in file and as a name and password to be saved:
// reading must never fail on a record, and every record written must fit the file's 48 bytes
// and read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "card/credentials.h"
#include "fuzz_support.h"
#include "platform/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvex;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The name and password to save: the input split at its first zero byte.
    const std::size_t split = std::min(bytes.find('\0'), bytes.size());
    const std::string_view user = bytes.substr(0, split);
    const std::string_view password = bytes.substr(std::min(split + 1, bytes.size()));
    for (const unsigned codePage : {936u, 1252u, platform::kCodePageUtf8}) {
        ParseCredentialsRecord(bytes, codePage);
        const std::string record = BuildCredentialsRecord(user, password, codePage);
        fuzz::Check(record.size() <= kCredentialsRecordSize, "a record longer than the file");
        fuzz::Check(ParseCredentialsRecord(record, codePage).has_value(),
                    "a record written does not read back");
    }
    return 0;
}
