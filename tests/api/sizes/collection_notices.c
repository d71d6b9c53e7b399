#include "check.h"

CHECK_SIZE(ZumCollectionStatusArgs, 56);
CHECK_OFFSET(ZumCollectionStatusArgs, state, 24);
CHECK_OFFSET(ZumCollectionStatusArgs, name_count, 48);
