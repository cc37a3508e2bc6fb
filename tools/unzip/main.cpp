// korvex-unzip: unpacks a zip archive or a package (header + zip) into a folder with the
// program's own zip reader, and says which entries failed.

#include "zip/unzip_to_folder.h"

#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

int main(int argc, char** argv)
{
    std::string archive;
    std::string destination;
    CLI::App app{"Unpacks a zip archive or a Korvex package into a folder."};
    app.add_option("archive", archive, "zip archive or package file")->required();
    app.add_option("destination", destination, "folder to unpack into (created if missing)")
        ->required();
    CLI11_PARSE(app, argc, argv);

    std::error_code error;
    std::filesystem::create_directories(destination, error);
    korvex::UnzipResult result;
    if (!korvex::UnzipToFolder(archive, destination, &result)) {
        std::cerr << "korvex-unzip: cannot open " << archive << " or unpack into " << destination
                  << '\n';
        return 2;
    }
    if (result.failedEntries > 0) {
        std::cerr << "korvex-unzip: " << result.failedEntries << " of " << result.entryCount
                  << " entries failed (" << result.damagedEntries
                  << " damaged); first: " << result.firstFailure << '\n';
        return 1;
    }
    return 0;
}
