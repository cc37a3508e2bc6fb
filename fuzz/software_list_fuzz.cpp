// Feeds arbitrary bytes as a server's software list and as a login block: the parser must
// accept only complete entries the device can use, and the login reader must either refuse the
// block or read texts that fit their blocks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "online/login_body.h"
#include "online/software_list.h"

namespace {

using namespace korvex;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "software_list_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ItemQueue queue;
    ParseSoftwareList(bytes, {"EN", "/card/", 1252}, queue);
    UpdateItem item;
    while (queue.Pop(item)) {
        Check(!item.name.empty() && !item.version.empty() && !item.language.empty(),
              "an entry with an empty field was accepted");
        Check(item.name != "TolvaDisplay", "a tool entry was accepted");
        Check(item.fileName == PackageFileName(item.name, item.version, item.language),
              "file name does not match the entry");
        Check(item.row == -1, "a listed entry has a row");
    }

    if (const auto texts = DecodeLoginBlock(bytes)) {
        Check(texts->user.size() <= 32 && texts->password.size() <= 32 &&
                  texts->serial.size() <= 23,
              "a login text longer than its block was read");
    }
    return 0;
}
