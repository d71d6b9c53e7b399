/* Assertions about the layout of public records, in plain C99. */
#pragma once

#include "zum/zum.h"

#define CHECK_SIZE(Type, bytes) typedef char size_of_##Type[sizeof(Type) == (bytes) ? 1 : -1]
#define CHECK_OFFSET(Type, field, bytes) \
  typedef char offset_in_##Type##_##field[offsetof(Type, field) == (bytes) ? 1 : -1]
