#include "cli/scratch_folder.h"

#include "platform/user_folders.h"

#include <filesystem>
#include <system_error>

namespace korvex::cli {

ScratchFolder::ScratchFolder(const std::string& prefix)
    : path_(platform::MakePrivateWorkFolder(prefix))
{
}

ScratchFolder::~ScratchFolder()
{
    if (!path_.empty()) {
        std::error_code ignored; // a destructor must not throw; what is left is in a private folder
        std::filesystem::remove_all(path_, ignored);
    }
}

} // namespace korvex::cli
