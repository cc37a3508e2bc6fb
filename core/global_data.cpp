/*
 * Gives the one shared state object, made on first call, and library texts read through it.
 */
#include "core/global_data.h"

namespace korvex {

CGlobalData& GlobalData()
{
    static CGlobalData instance;
    return instance;
}

std::string LibraryText(std::uint32_t id)
{
    return GlobalData().languageLibrary.String(id);
}

} // namespace korvex
