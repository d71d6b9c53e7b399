#include "check.h"

CHECK_SIZE(PtlSessionNewArgs, 28);
CHECK_SIZE(PtlTableNewArgs, 28);
CHECK_SIZE(PtlFieldDesc, 16);
CHECK_SIZE(PtlTableInfoArgs, 8);
CHECK_SIZE(PtlTableInfo, 12);
CHECK_SIZE(PtlTableReadArgs, 24);
CHECK_SIZE(PtlTableReadResult, 12);
CHECK_SIZE(PtlTableExistArgs, 16);
CHECK_SIZE(PtlTableDeleteArgs, 12);
CHECK_SIZE(PtlTableFindArgs, 16);
CHECK_SIZE(PtlTableFindResult, 16);
CHECK_SIZE(PtlTableBrowseArgs, 28);
CHECK_SIZE(PtlTableBrowseResult, 40);
CHECK_SIZE(ZumSessionDefineGatewayArgs, 72);
