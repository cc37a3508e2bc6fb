#pragma once

#include "zip/folder_maker.h"
#include "zip/reused_buffer.h"
#include "zip/whole_entry_inflater.h"

namespace korvex::zip {

// What extracting one entry after another reuses: the folders known to exist and the buffers
// the data passes through. An archive holds one, so its memory is bounded by the largest
// entry the whole-entry inflater takes, whatever the number of entries.
struct ExtractionWorkspace {
    FolderMaker folders;
    WholeEntryInflater inflater;
    // The block that larger and stored entries are copied through on their way to the file.
    ReusedBuffer chunk;
};

} // namespace korvex::zip
