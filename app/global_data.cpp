/*
 * Gives the one process-wide CGlobalData, made on its first use.
 */
#include "app/global_data.h"

namespace korvex {

CGlobalData& GlobalData()
{
    static CGlobalData instance;
    return instance;
}

} // namespace korvex
