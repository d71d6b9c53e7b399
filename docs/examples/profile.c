/* Stores the queries that it is given in a profile, then scores each line of its input, as a document, against all of
 * them. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zum/zum.h>

enum { kMaxQueries = 16 };

int main(int argc, char** argv) {
  if (argc < 2 || argc > kMaxQueries + 1) {
    fputs("usage: profile QUERY... <DOCUMENTS\n", stderr);
    return 2;
  }
  ZumSessionNewArgs start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = ZUM_INSTALLATION;
  start.threaded = ZUM_NO;
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return 1;

  /* The profile takes the types of fields and the form of positions from a style. */
  Profile* profile = NULL;
  ZumStatus status = PrfCreate(session, &profile, ZUM_PARSER_SIMPLE, ZUM_INSTALLATION "/style/style");
  for (int i = 1; status == ZUM_OK && i < argc; ++i) {
    ProfileQuery* query = NULL;
    status = PrfQryNew(profile, &query, NULL, argv[i], 0);
    if (status == ZUM_OK) query->user_data = (void*)(intptr_t)i;
  }

  char line[1000];
  for (int document = 1; status == ZUM_OK && fgets(line, sizeof line, stdin) != NULL; ++document) {
    line[strcspn(line, "\n")] = '\0';
    const PrfTokenItem item = {.code = 257, .value.text = line};
    ProfileQuery* match = NULL;
    status = PrfExecLoad(profile, &item, 1);
    if (status == ZUM_OK) status = PrfExecEval(profile, &match);

    /* The matches come in the reverse of the order in which the line reached them: show them in that of the queries. */
    int scores[kMaxQueries + 1] = {0};
    for (; match != NULL; match = match->next)
      scores[(intptr_t)match->user_data] = match->score;
    printf("%d:", document);
    for (int i = 1; i < argc; ++i) {
      if (scores[i] > 0) printf("  %s %d", argv[i], scores[i]);
    }
    printf("\n");
  }
  PrfDestroy(profile);
  ZumSessionFree(session);
  return status == ZUM_OK ? 0 : 1;
}
