/*
 * Finds language libraries on disk, keeps one path per language id, and holds one library open as
 * the source of texts and images. RegisterLibraries fills the registry. SelectLanguage tries
 * candidate ids through LoadLanguage. The resource getters read from whatever LoadLanguage last
 * opened, and return empty results while nothing is open.
 */
#include "card/language_library.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/code_page.h"

namespace korvex {
namespace {

// Names of the regular files in the folder whose extension is ".plx" in any letter case,
// sorted so that registration does not depend on the order the file system lists them in.
std::vector<std::string> LibraryFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder gives no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code typeError;
        const std::string name = entry.path().filename().string();
        // Requiring more than four characters excludes a bare ".plx". A failing type query sets
        // typeError and counts as not regular.
        if (entry.is_regular_file(typeError) && name.size() > 4 &&
            platform::EqualsIgnoreAsciiCase(name.substr(name.size() - 4), ".plx")) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void LanguageLibrary::RegisterLibraries(const std::string& folder)
{
    // "libs" and "libs/" both give "libs/name.plx".
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : LibraryFileNames(folder)) {
        const std::string path = prefix + name;
        const auto file = platform::PlxFile::Open(path);
        // A file that cannot be opened gets id 0 and is skipped, like an unknown language.
        const platform::LangId id = file ? file->LanguageId() : 0;
        if (id != 0 && platform::IsKnownLanguage(id)) {
            registry_[id] = path;
        }
    }
}

bool LanguageLibrary::SelectLanguage(const platform::LanguageSettings& settings)
{
    // An id already chosen wins while its library still loads, so a repeated call does not switch
    // back to the settings' language.
    if (currentId_ != 0 && LoadLanguage()) {
        return true;
    }
    for (platform::LangId candidate :
         {settings.uiLanguage, settings.userLanguage, settings.systemLanguage}) {
        if (candidate == 0) {
            continue;
        }
        currentId_ = candidate;
        if (LoadLanguage()) {
            return true;
        }
    }
    // Last resort, English (US) 0x0409; the current id keeps this value even if it fails.
    currentId_ = platform::kLangEnglishUs;
    return LoadLanguage();
}

bool LanguageLibrary::LoadLanguage()
{
    const auto registered = registry_.find(currentId_);
    if (registered == registry_.end()) {
        return false;
    }
    auto file = platform::PlxFile::Open(registered->second);
    if (!file) {
        return false;
    }
    // Replaced only after a successful open, so a failed load leaves the previous library in use.
    loaded_ = std::move(file);
    return true;
}

std::string LanguageLibrary::String(std::uint32_t id) const
{
    if (!loaded_) {
        return {};
    }
    return loaded_->String(id).value_or(std::string());
}

std::optional<platform::ResourceImage> LanguageLibrary::Bitmap(std::uint32_t id) const
{
    return loaded_ ? loaded_->Bitmap(id) : std::nullopt;
}

std::optional<platform::ResourceImage> LanguageLibrary::Icon(std::uint32_t id) const
{
    return loaded_ ? loaded_->Icon(id) : std::nullopt;
}

} // namespace korvex
