#include "zum/parsers.h"

#include "check.h"

CHECK_SIZE(ZumQParserNewArgs, 72);
CHECK_OFFSET(ZumQParserNewArgs, automatch, 28);
CHECK_OFFSET(ZumQParserNewArgs, stop_list, 68);
