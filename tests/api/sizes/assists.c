#include "zum/assists.h"

#include "check.h"

CHECK_SIZE(ZumAssistNewArgs, 24);
CHECK_SIZE(ZumAssistGetInfoArgs, 20);
CHECK_SIZE(ZumAssistGetInfoResult, 28);
CHECK_SIZE(ZumAssistBrowseArgs, 36);
CHECK_OFFSET(ZumAssistBrowseArgs, position, 28);
CHECK_OFFSET(ZumAssistBrowseArgs, before, 30);
CHECK_OFFSET(ZumAssistBrowseArgs, count, 32);
CHECK_SIZE(ZumAssistBrowseResult, 44);
CHECK_OFFSET(ZumAssistBrowseResult, share, 30);
CHECK_SIZE(ZumAssistFindArgs, 28);
CHECK_SIZE(ZumAssistFindResult, 32);
CHECK_SIZE(ZumAssistExpandArgs, 36);
CHECK_OFFSET(ZumAssistExpandArgs, depth, 28);
CHECK_SIZE(ZumAssistExpandResult, 28);
CHECK_SIZE(ZumKbGraph, 52);
CHECK_OFFSET(ZumKbGraph, root_negated, 20);
CHECK_SIZE(ZumKbGraphNode, 56);
CHECK_OFFSET(ZumKbGraphNode, source, 24);
CHECK_OFFSET(ZumKbGraphNode, in_edges, 52);
CHECK_SIZE(ZumKbGraphEdge, 12);
