// The keywords of the policy file.
#pragma once

#include "storage/config/schema.h"

namespace zum {

// What a keyword means to the reader, apart from its spelling. The schema attaches these values to
// keywords, and `ModeReader` finds the field to set by them, so a new setting needs a key here, a
// keyword in the schema and, if it simply sets a field, a row in `kFields`.
enum class PolicyKey {
  kPolicy = 1,
  kMode,
  kIndexPolicy,
  kOptimizePolicy,
  kWorkPolicy,
  kLogfilePolicy,

  kGoalDocs = 101,
  kInstancesFloor = 102,
  kInstancesCeiling = 103,
  kVerifyOnSubmit = 105,
  kErrorOnBadUpdate = 106,
  kKeepRevisions = 107,
  kReadOnly = 108,
  kDisableLocking = 109,
  // For keywords that may appear in a file but change nothing.
  kWithoutEffect = 110,

  kMinParts = 201,
  kMaxParts = 202,
  kGoalParts = 203,
  kMergeParts = 204,
  kDefragmentParts = 205,
  kCompressDeletedDocs = 206,
  kSpanningIndex = 207,
  kMaxDocs = 208,
  kMinDocs = 209,
  kMergeFully = 210,

  kWorkInterval = 301,
  kEstWorkLength = 302,
  kHousekeepingInterval = 303,
  kMaintenanceInterval = 304,
  kMinDiskFree = 305,
  kDiskFreeInterval = 306,
  kMaxNewDocs = 307,
  kLockRetryCount = 308,
  kGeneralRetryCount = 309,
  kMaxNewWork = 310,
  kHousekeepingAge = 312,
  kPermissions = 313,

  kMinLogSize = 401,
  kMaxLogSize = 402,

  kInherit = 500,
  kPartitionMaxSize = 501,
  kTypicalDocumentSize = 502,
  kDocumentThroughput = 503,
  kDocumentLatency = 504,
  kMaintenanceWorkInterval = 505,
};

CdbSchema PolicySchema();

}  // namespace zum
