#include "check.h"

CHECK_SIZE(ZumAboutField, 16);
CHECK_SIZE(ZumCollectionOpenArgs, 76);
CHECK_OFFSET(ZumCollectionOpenArgs, service_mode, 28);
CHECK_OFFSET(ZumCollectionOpenArgs, lock_method, 52);
CHECK_SIZE(ZumCollectionSetInfoArgs, 28);
CHECK_OFFSET(ZumCollectionSetInfoArgs, about_count, 22);
CHECK_SIZE(ZumCollectionSubmitArgs, 32);
CHECK_SIZE(ZumSchemaField, 24);
CHECK_SIZE(ZumCollectionMember, 16);
CHECK_SIZE(ZumCollectionGetInfoArgs, 24);
CHECK_SIZE(ZumCollectionGetInfoResult, 72);
CHECK_OFFSET(ZumCollectionGetInfoResult, schema_count, 50);
CHECK_OFFSET(ZumCollectionOpenArgs, mode, 24);
CHECK_OFFSET(ZumCollectionOpenArgs, notice_mask, 48);
CHECK_OFFSET(ZumCollectionOpenArgs, about_count, 68);
CHECK_OFFSET(ZumCollectionSetInfoArgs, state, 16);
CHECK_OFFSET(ZumCollectionSubmitArgs, queue, 16);
CHECK_OFFSET(ZumCollectionSubmitArgs, bulk_limit, 28);
CHECK_OFFSET(ZumCollectionGetInfoArgs, member_depth, 20);
CHECK_OFFSET(ZumCollectionGetInfoResult, notice_mask, 48);
CHECK_OFFSET(ZumCollectionGetInfoResult, member_count, 64);
