#include "check.h"

CHECK_SIZE(ZumLockArgs, 28);
