#pragma once

namespace zum {

struct FileServices;

/// The file routines that the core and the drivers call, for `GlobalState::file_services`.
const FileServices* FileServiceTable();

}  // namespace zum
