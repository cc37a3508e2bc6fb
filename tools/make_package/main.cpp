// korvex-make-package: writes a package (header + zip) from a folder tree.

#include "package_builder.h"

#include <iostream>

#include <CLI/CLI.hpp>

// main fills a PackageOptions from the command line with CLI11 and passes it to BuildPackage.
// CLI11_PARSE returns from main with CLI11's exit code on a parse error, a failed required option,
// a --level outside 0 to 9, or --help. A failed build prints BuildPackage's reason and exits with
// status 1.
int main(int argc, char** argv)
{
    korvex::tools::PackageOptions options;
    CLI::App app{"Writes a Korvex package: the package header followed by a zip archive of a "
                 "folder tree."};
    app.add_option("--tree", options.tree, "folder whose contents become the package's tree")
        ->required();
    app.add_option("--code", options.code, "two-character package code (names cfg_<CODE>.ini)")
        ->required();
    app.add_option("--info", options.infoText, "info text, at most 10 UTF-16 code units");
    app.add_option("--second-text", options.secondText, "second header text, at most 19 bytes");
    app.add_option("--config", options.configFile, "file holding the configuration block");
    app.add_option("--level", options.level, "deflate level 1-9, 0 to store")
        ->check(CLI::Range(0, 9));
    app.add_flag("--dos-attributes", options.dosAttributes,
                 "mark entries as made on DOS, so that installed files are read-only");
    app.add_option("-o,--output", options.output, "package file to write")->required();
    CLI11_PARSE(app, argc, argv);

    std::string error;
    if (!korvex::tools::BuildPackage(options, error)) {
        std::cerr << "korvex-make-package: " << error << '\n';
        return 1;
    }
    return 0;
}
