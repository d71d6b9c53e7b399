#include "check.h"

CHECK_SIZE(PtlStreamItem, 20);
CHECK_SIZE(PtlStreamItems, 16);
CHECK_SIZE(PtlDocContext, 16);
CHECK_SIZE(PtlStreamNewArgs, 40);
CHECK_SIZE(ZumTokenStream, 20);
