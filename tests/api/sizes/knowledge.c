#include "check.h"

CHECK_SIZE(ZumKBOpenArgs, 20);
CHECK_OFFSET(ZumKBOpenArgs, alias, 16);
CHECK_SIZE(ZumKBSetInfoArgs, 12);
CHECK_SIZE(ZumKBGetInfoArgs, 12);
CHECK_SIZE(ZumKBGetInfoResult, 28);
CHECK_OFFSET(ZumKBGetInfoResult, read_only, 24);
CHECK_SIZE(ZumKBSaveQueryArgs, 36);
CHECK_OFFSET(ZumKBSaveQueryArgs, kb_count, 24);
CHECK_OFFSET(ZumKBSaveQueryArgs, parent, 32);
CHECK_SIZE(ZumKBDeleteArgs, 12);
