#include "zum/parsers.h"

#include "check.h"

CHECK_SIZE(ZumQParserNewArgs, 72);
