// The message database, zum10.rsd, as the core's `MessageStore`.
//
// It is read into memory when it is opened, and its file is closed again. A report thus needs no file, no cache block
// and no allocation, and can be made from inside the channel layer, without memory, or after the application has
// asked for all file operations to stop.
#pragma once

namespace zum {

struct MessageStore;

const MessageStore* InstalledMessageStore();

}  // namespace zum
