#include "check.h"

CHECK_SIZE(ZumAdminAssistArgs, 16);
CHECK_SIZE(ZumAdminBackupArgs, 24);
CHECK_SIZE(ZumAdminOptimizeArgs, 16);
CHECK_SIZE(ZumAdminPurgeArgs, 16);
