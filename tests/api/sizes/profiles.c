#include "zum/profiles.h"

#include "check.h"

CHECK_SIZE(PrfTokenItem, 20);
CHECK_SIZE(ProfileQuery, 28);
