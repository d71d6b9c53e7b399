/*
 * Stored queries scored against one document at a time, as an application routes its texts: a query exported to the
 * profile syntax scores as the query it came from, a freed query matches no more, and a document that failed to load
 * is dropped by a reset.
 */
#include "road.h"

enum { TOKEN_LINE = 257, MANY_ITEMS = 32768 };

/* The scores of the queries, by their user words 0 to 3, for one line of text. */
static void score(Profile* profile, const char* line, int scores[4]) {
  memset(scores, 0, 4 * sizeof *scores);
  const PrfTokenItem item = {.code = TOKEN_LINE, .value.text = line};
  ProfileQuery* match = NULL;
  CHECK_EQ(ZUM_OK, PrfExecLoad(profile, &item, 1));
  CHECK_EQ(ZUM_OK, PrfExecEval(profile, &match));
  for (; match != NULL; match = match->next) {
    const intptr_t which = (intptr_t)match->user_data;
    REQUIRE(which >= 0 && which < 4);
    scores[which] = match->score;
  }
}

static ProfileQuery* store(Profile* profile, ZumQParser parser, const char* text, intptr_t which) {
  ProfileQuery* query = NULL;
  CHECK_EQ(ZUM_OK, PrfQryNew(profile, &query, parser, text, 0));
  REQUIRE(query != NULL);
  query->user_data = (void*)which;
  return query;
}

int main(int argc, char** argv) {
  road_begin(argc, argv);
  ZumSession session = road_start(argc >= 3 && strcmp(argv[2], "threads") == 0);
  char stem[300];
  snprintf(stem, sizeof stem, "%s/style/style", road_installation);
  Profile* profile = NULL;
  REQUIRE(PrfCreate(session, &profile, ZUM_PARSER_SIMPLE, stem) == ZUM_OK && profile != NULL);

  /* The same queries twice: as given, and rewritten in the profile syntax. */
  const char* const queries[2] = {"rain, storm", "match <And> goal"};
  ProfileQuery* stored[4];
  for (int i = 0; i < 2; ++i) {
    stored[i] = store(profile, NULL, queries[i], i);
    char* exported = NULL;
    CHECK_EQ(ZUM_OK, PrfQryExport(profile, &exported, NULL, queries[i]));
    REQUIRE(exported != NULL);
    stored[i + 2] = store(profile, ZUM_PARSER_PROFILE, exported, i + 2);
    CHECK_EQ(ZUM_OK, PrfQryExportFree(profile, exported));
  }
  CHECK(stored[3] != NULL);

  int scores[4];
  score(profile, "Rain at the match, and a storm before the goal.", scores);
  for (int i = 0; i < 2; ++i) {
    CHECK(scores[i] > 0);
    CHECK_EQ(scores[i], scores[i + 2]);
  }
  score(profile, "Only rain today.", scores);
  CHECK_EQ(50, scores[0]); /* Accrue of two words: 50 with one, 75 with both. */
  CHECK_EQ(0, scores[1]);
  CHECK_EQ(scores[0], scores[2]);

  /* A freed query matches no more; the one that was exported from it still does. */
  CHECK_EQ(ZUM_OK, PrfQryFree(profile, stored[0]));
  score(profile, "Rain and storm.", scores);
  CHECK_EQ(0, scores[0]);
  CHECK_EQ(75, scores[2]);

  /* A load of too many items fails; the reset drops what it had, and the next document is scored alone. */
  PrfTokenItem* items = calloc(MANY_ITEMS, sizeof *items);
  REQUIRE(items != NULL);
  for (int i = 0; i < MANY_ITEMS; ++i)
    items[i] = (PrfTokenItem){.code = TOKEN_LINE, .value.text = "storm"};
  road_messages.expecting = true;
  CHECK(PrfExecLoad(profile, items, MANY_ITEMS) != ZUM_OK);
  road_messages.expecting = false;
  free(items);
  CHECK_EQ(ZUM_OK, PrfExecReset(profile));
  score(profile, "A calm day.", scores);
  CHECK_EQ(0, scores[2]);
  score(profile, "A storm.", scores);
  CHECK(scores[2] > 0);

  CHECK_EQ(ZUM_OK, PrfDestroy(profile));
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
  return road_end("profiles");
}
