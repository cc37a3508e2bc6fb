// Builds the inventory of the card in the given folder once and prints what it found, so that
// a whole-program timer can compare the walk with a plain file listing of the same tree.

#include "core/global_data.h"
#include "card/inventory.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD_FOLDER\n", argv[0]);
        return 2;
    }
    korvex::CGlobalData data;
    data.cardList.AddCard(std::string(argv[1]) + "/");
    if (data.cardList.Count() != 1) {
        std::fprintf(stderr, "%s holds no Brindlemar/cfg.ini\n", argv[1]);
        return 1;
    }
    korvex::RefreshInventory(data, data.cardList.At(0).serial);
    std::size_t versions = 0;
    for (const korvex::InstalledMake& make : data.installedMakes) {
        versions += make.versionLanguages.size();
    }
    std::printf("%zu makes, %zu versions\n", data.installedMakes.size(), versions);
    return 0;
}
