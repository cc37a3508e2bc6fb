/*
 * Builds fake device cards for tests out of plain string joins, so root must end in '/'. A card
 * has a cfg.ini under Brindlemar/ carrying the serial. Each make gets a folder
 * Brindlemar/Vehicles/<make>/ holding ICON.BMP and one folder per version.
 */
#include "card_folder.h"

#include "temp_dir.h"

namespace korvex::test {

namespace {
// For example, root "/t/" and make "arvena" give "/t/Brindlemar/Vehicles/arvena/".
std::string MakeFolder(const std::string& root, const std::string& make)
{
    return root + "Brindlemar/Vehicles/" + make + "/";
}
} // namespace

void WriteCard(const std::string& root, const std::string& serial)
{
    WriteFile(root + "Brindlemar/cfg.ini",
              "[CFG_INFO]\r\nlanguage=EN\r\n[VERSION]\r\nSW=V1.00\r\nSN=" + serial + "\r\n");
}

void WriteVersion(const std::string& root, const std::string& make, const std::string& version,
                  std::initializer_list<std::string> files)
{
    WriteFile(MakeFolder(root, make) + "ICON.BMP", "BM");
    // diag.bin is written before the named files, so a name "diag.bin" in the list replaces its
    // text with the [VER_INFO] text.
    WriteFile(VersionFile(root, make, version, "diag.bin"), "diag");
    for (const std::string& file : files) {
        WriteFile(VersionFile(root, make, version, file), "[VER_INFO]\r\ntitle=" + make + "\r\n");
    }
}

std::string VersionFile(const std::string& root, const std::string& make,
                        const std::string& version, const std::string& file)
{
    return MakeFolder(root, make) + version + "/" + file;
}

} // namespace korvex::test
