#include "check.h"

CHECK_SIZE(ZumDocWriteArgs, 36);
CHECK_SIZE(ZumDocReadArgs, 32);
CHECK_SIZE(ZumDocReadResult, 40);
CHECK_SIZE(ZumDocReadBatchArgs, 44);
CHECK_SIZE(ZumDocReadBatchResult, 24);
CHECK_SIZE(ZumDocDeleteArgs, 12);
CHECK_SIZE(ZumDocMapArgs, 24);
CHECK_SIZE(ZumDocMapResult, 20);
CHECK_SIZE(ZumDocStreamNewArgs, 24);
CHECK_SIZE(ZumDocStreamReadArgs, 16);
CHECK_SIZE(ZumDocStreamReadResult, 36);
