/* Routes each line of text to the desks whose stored query it matches: zum-route INSTALLATION STEM LINE... */
#include <stdio.h>

#include "zum/zum.h"

enum { TOKEN_LINE = 257 };

/* The table is writable and static because main stores the address of each entry in its query's
   user_data, and Route reads the name back through it. */
static struct Desk {
  const char* name;
  const char* query;
} desks[] = {{"weather", "rain, storm"}, {"sports", "match <And> goal"}};

/* The line is loaded first and then evaluated. If loading fails, match stays null and nothing is
   printed. A line that matches several queries is printed once for each match. */
static ZumStatus Route(Profile* profile, const char* line) {
  PrfTokenItem item = {.code = TOKEN_LINE, .value.text = line};
  ProfileQuery* match = NULL;
  ZumStatus status = PrfExecLoad(profile, &item, 1);
  if (status == ZUM_OK) status = PrfExecEval(profile, &match);
  for (; match != NULL; match = match->next) {
    printf("%s (%d): %s\n", ((const struct Desk*)match->user_data)->name, match->score, line);
  }
  return status;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fputs("usage: zum-route INSTALLATION STEM LINE...\n", stderr);
    return 2;
  }
  ZumSessionNewArgs args = ZUM_RECORD_INIT(ZumSessionNewArgs);
  args.installation = argv[1];
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &args) != ZUM_OK) return 1;

  Profile* profile = NULL;
  ZumStatus status = PrfCreate(session, &profile, NULL, argv[2]);
  for (size_t i = 0; status == ZUM_OK && i < sizeof desks / sizeof desks[0]; ++i) {
    ProfileQuery* query = NULL;
    status = PrfQryNew(profile, &query, NULL, desks[i].query, 0);
    if (status == ZUM_OK) query->user_data = &desks[i];
  }
  /* The first line that fails ends the loop, and its status decides the exit code. */
  for (int i = 3; status == ZUM_OK && i < argc; ++i)
    status = Route(profile, argv[i]);

  PrfDestroy(profile);
  ZumSessionFree(session);
  return status != ZUM_OK;
}
