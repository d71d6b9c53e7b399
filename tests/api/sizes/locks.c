#include "check.h"

CHECK_SIZE(ZumLockArgs, 28);
CHECK_OFFSET(ZumLockArgs, native_path, 20);
CHECK_OFFSET(ZumLockArgs, retries, 24);
