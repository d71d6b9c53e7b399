#include "check.h"

CHECK_SIZE(ZumHighlightReadArgs, 32);
CHECK_SIZE(ZumHighlightHit, 20);
CHECK_SIZE(ZumHighlightReadResult, 48);
