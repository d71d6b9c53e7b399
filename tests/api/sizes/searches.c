#include "zum/searches.h"

#include "check.h"

CHECK_SIZE(ZumSearchStatusArgs, 48);
CHECK_SIZE(ZumSearchNewArgs, 104);
CHECK_SIZE(ZumSearchGetInfoArgs, 20);
CHECK_SIZE(ZumSearchGetInfoResult, 80);
CHECK_SIZE(ZumSearchSetInfoArgs, 24);
