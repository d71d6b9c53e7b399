#include "check.h"

CHECK_SIZE(ZumMessageArgs, 28);
CHECK_SIZE(ZumYieldArgs, 12);
CHECK_SIZE(ZumStatusArgs, 12);
CHECK_SIZE(ZumSessionStatusArgs, 12);
CHECK_SIZE(ZumMessageTexts, 84);
CHECK_SIZE(ZumSessionNewArgs, 180);
CHECK_OFFSET(ZumSessionNewArgs, message_callback, 60);
CHECK_OFFSET(ZumSessionNewArgs, user_data, 132);
CHECK_SIZE(ZumSessionSpawnArgs, 72);
CHECK_SIZE(ZumSessionSetInfoArgs, 64);
CHECK_OFFSET(ZumSessionSetInfoArgs, collections, 48);
CHECK_SIZE(ZumSessionGetInfoArgs, 52);
CHECK_SIZE(ZumSessionGetInfoResult, 156);
CHECK_OFFSET(ZumSessionGetInfoResult, session, 68);
