#include "zum/searches.h"

#include "check.h"

CHECK_SIZE(ZumSearchStatusArgs, 48);
CHECK_SIZE(ZumSearchNewArgs, 104);
CHECK_SIZE(ZumSearchGetInfoArgs, 20);
CHECK_SIZE(ZumSearchGetInfoResult, 80);
CHECK_SIZE(ZumSearchSetInfoArgs, 24);
CHECK_OFFSET(ZumSearchStatusArgs, notice, 14);
CHECK_OFFSET(ZumSearchStatusArgs, progress, 28);
CHECK_OFFSET(ZumSearchStatusArgs, first_changed, 44);
CHECK_OFFSET(ZumSearchNewArgs, map_count, 36);
CHECK_OFFSET(ZumSearchNewArgs, minimum_score, 45);
CHECK_OFFSET(ZumSearchNewArgs, maximum, 48);
CHECK_OFFSET(ZumSearchNewArgs, notice_mask, 64);
CHECK_OFFSET(ZumSearchNewArgs, callback_mode, 84);
CHECK_OFFSET(ZumSearchNewArgs, kb_count, 96);
CHECK_OFFSET(ZumSearchGetInfoResult, progress, 40);
CHECK_OFFSET(ZumSearchGetInfoResult, notice_mask, 64);
CHECK_OFFSET(ZumSearchGetInfoResult, collection_count, 66);
CHECK_OFFSET(ZumSearchGetInfoResult, kb_count, 72);
CHECK_OFFSET(ZumSearchSetInfoArgs, notice_mask, 20);
