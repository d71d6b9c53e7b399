#include "zum/query_maps.h"

#include "check.h"

CHECK_SIZE(ZumQueryMapEntry, 12);
CHECK_SIZE(ZumQueryMapArgs, 24);
CHECK_SIZE(ZumQueryMapResult, 12);
