/* Zum, an embeddable full-text retrieval library. Start with basics.h and sessions.h. */
#ifndef ZUM_ZUM_H
#define ZUM_ZUM_H

#include "zum/administration.h"
#include "zum/assists.h"
#include "zum/basics.h"
#include "zum/collection_notices.h"
#include "zum/collections.h"
#include "zum/documents.h"
#include "zum/gateways.h"
#include "zum/highlights.h"
#include "zum/knowledge.h"
#include "zum/locks.h"
#include "zum/parsers.h"
#include "zum/profiles.h"
#include "zum/qualify.h"
#include "zum/query_maps.h"
#include "zum/searches.h"
#include "zum/sessions.h"
#include "zum/streams.h"
#include "zum/tfields.h"

#endif
