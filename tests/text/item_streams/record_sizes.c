/* Compiled for a 32-bit machine, and never run. */

#include "zum/streams.h"

/* Checked while compiling: an item takes 20 bytes and has_values lies at byte 17, so a member
   added or moved stops the build. */
_Static_assert(sizeof(PtlStreamItem) == 20 && offsetof(PtlStreamItem, value.word.has_values) == 17, "");
_Static_assert(sizeof(PtlStreamItems) == 16 && offsetof(PtlStreamItems, item_count) == 8, "");
_Static_assert(sizeof(PtlDocContext) == 16, "");
_Static_assert(sizeof(PtlStreamNewArgs) == 40 && offsetof(PtlStreamNewArgs, key) == 24, "");
_Static_assert(sizeof(ZumTokenStream) == 20, "");
