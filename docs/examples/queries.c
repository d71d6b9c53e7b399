/* Indexes the files that it is given, then answers each line of its input as a query: the files found, by name. With
 * --kb, the queries may name the topics of a knowledge base. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zum/zum.h>

static int Compare(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

/* Prints the names of the files that a search found, in alphabetical order, or "-" for none. */
static void PrintFound(ZumSession session, ZumSearch search) {
  char* names[100];
  int count = 0;
  ZumDocId document = 0;
  while (count < 100 && ZumSearchNthToDocId(search, count, &document, NULL) == ZUM_OK) {
    ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
    map.document = document;
    ZumDocMapResult* found = NULL;
    if (ZumDocMap(session, &map, &found) != ZUM_OK) break;
    const char* slash = strrchr(found->key, '/');
    const char* name = slash != NULL ? slash + 1 : found->key;
    names[count] = malloc(strlen(name) + 1);
    strcpy(names[count++], name);
    ZumDocMapFree(found);
  }
  qsort(names, (size_t)count, sizeof names[0], Compare);
  for (int i = 0; i < count; ++i) {
    printf("%s%s", i > 0 ? " " : "", names[i]);
    free(names[i]);
  }
  puts(count > 0 ? "" : "-");
}

int main(int argc, char** argv) {
  const char* kb_path = NULL;
  if (argc > 2 && strcmp(argv[1], "--kb") == 0) {
    kb_path = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    fputs("usage: queries [--kb KNOWLEDGE-BASE] COLLECTION FILE... <QUERIES\n", stderr);
    return 2;
  }
  ZumSessionNewArgs start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = ZUM_INSTALLATION;
  start.threaded = ZUM_NO;
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return EXIT_FAILURE;

  ZumCollectionOpenArgs open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = argv[1];
  open.create = ZUM_YES;
  open.service_mode = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE;
  ZumCollection collection = NULL;
  ZumCollectionSubmitArgs submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  submit.kind = ZUM_SUBMIT_UPDATE;
  submit.count = (uint32_t)(argc - 2);
  submit.items = (const char* const*)argv + 2;
  submit.queue = ZUM_RUN_AT_ONCE;
  ZumKBOpenArgs kb = ZUM_RECORD_INIT(ZumKBOpenArgs);
  kb.path = kb_path;
  if (ZumCollectionOpen(session, &collection, &open) < ZUM_OK || ZumCollectionSubmit(collection, &submit) != ZUM_OK ||
      (kb_path != NULL && ZumKBOpen(session, NULL, &kb) != ZUM_OK)) {
    ZumSessionFree(session);
    return EXIT_FAILURE;
  }

  char line[1000];
  while (fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    ZumSearchNewArgs query = ZUM_RECORD_INIT(ZumSearchNewArgs);
    query.query = line;
    ZumSearch search = NULL;
    const ZumStatus status = ZumSearchNew(session, &search, &query);
    if (search == NULL) {
      printf("error %d\n", status);
      continue;
    }
    PrintFound(session, search);
    ZumSearchFree(search);
  }
  ZumSessionFree(session);
  return EXIT_SUCCESS;
}
