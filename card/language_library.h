#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/plx_reader.h"
#include "platform/system_language.h"

namespace korvex {

// The language libraries (".plx" files) beside the executable and the one loaded from them.
// Every text and image the pages show comes from the loaded library by id; a missing id
// gives an empty text or no image, never an error. Used on the UI thread only.
class LanguageLibrary {
public:
    // Registers every "*.plx" file of the folder by the language of its version resource.
    // Files whose language is 0 or not a known language are left out; a later file with the
    // same language replaces an earlier one (files are taken in name order).
    void RegisterLibraries(const std::string& folder);

    // Loads the library for the first language that has one: the current id when not 0, the
    // user-interface language, the user language, the system language, then 0x0409. Each
    // of the last four becomes the current id before it is tried; a setting of 0 is skipped.
    // Returns whether the last attempt loaded a library; after a total failure the current id
    // is 0x0409.
    bool SelectLanguage(const platform::LanguageSettings& settings);

    // Loads the library registered for the current id and makes it the source of all
    // resources. False when none is registered or it cannot be read; the library loaded
    // before stays in use then.
    bool LoadLanguage();

    platform::LangId CurrentId() const { return currentId_; }
    void SetCurrentId(platform::LangId id) { currentId_ = id; }

    // Full path of the library registered for each language id.
    const std::map<platform::LangId, std::string>& Registry() const { return registry_; }

    // Resources of the loaded library.
    std::string String(std::uint32_t id) const; // empty when missing
    std::optional<platform::ResourceImage> Bitmap(std::uint32_t id) const;
    std::optional<platform::ResourceImage> Icon(std::uint32_t id) const;

private:
    std::map<platform::LangId, std::string> registry_;
    platform::LangId currentId_ = 0;
    std::optional<platform::PlxFile> loaded_;
};

} // namespace korvex
