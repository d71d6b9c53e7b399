#include "check.h"

CHECK_SIZE(ZumTFieldNewArgs, 20);
CHECK_SIZE(ZumTFieldBoundNewArgs, 36);
CHECK_SIZE(ZumTFieldIterateArgs, 28);
CHECK_SIZE(ZumTFieldRange, 16);
