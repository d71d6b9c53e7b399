/*
 * Indexes the files that it is given, then answers each line of its input as a query: the files found, by name.
 *   --kb KNOWLEDGE-BASE  the queries may name its topics;
 *   --style STYLE        a new collection is made from this style;
 *   --force-case         the queries are read by a parser that has force_case;
 *   --stars FILE=N       the file's document gets N in the field $stars, which queries may compare.
 */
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

/* Gives the document of `key` the value `stars` in `field`. */
static ZumStatus GiveStars(ZumSession session, ZumTField field, const char* key, int stars) {
  ZumDocMapArgs map = ZUM_RECORD_INIT(ZumDocMapArgs);
  map.key = key;
  ZumDocMapResult* found = NULL;
  const ZumStatus status = ZumDocMap(session, &map, &found);
  if (status != ZUM_OK) return status;
  ZumTFieldRange range = ZUM_RECORD_INIT(ZumTFieldRange);
  range.first = found->document;
  range.count = 1;
  range.value = (uint8_t)stars;
  ZumDocMapFree(found);
  return ZumTFieldWriteRange(session, field, &range);
}

int main(int argc, char** argv) {
  const char* kb_path = NULL;
  const char* style = NULL;
  ZumBoolean force_case = 0;
  const char* stars[10];
  int star_count = 0;
  int first = 1;
  for (; first + 1 < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    const char* option = argv[first];
    if (strcmp(option, "--force-case") == 0) {
      force_case = ZUM_YES;
      continue;
    }
    const char* value = argv[++first];
    if (strcmp(option, "--kb") == 0) {
      kb_path = value;
    } else if (strcmp(option, "--style") == 0) {
      style = value;
    } else if (strcmp(option, "--stars") == 0 && star_count < 10 && strchr(value, '=') != NULL) {
      stars[star_count++] = value;
    } else {
      first = argc;
    }
  }
  if (argc - first < 2) {
    fputs(
        "usage: queries [--kb KNOWLEDGE-BASE] [--style STYLE] [--force-case] [--stars FILE=N]... COLLECTION FILE... "
        "<QUERIES\n",
        stderr);
    return 2;
  }
  ZumSessionNewArgs start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = ZUM_INSTALLATION;
  start.threaded = ZUM_NO;
  ZumSession session = NULL;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return EXIT_FAILURE;

  ZumCollectionOpenArgs open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = argv[first];
  open.style_directory = style;
  open.create = ZUM_YES;
  open.service_mode = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE;
  ZumCollection collection = NULL;
  ZumCollectionSubmitArgs submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  submit.kind = ZUM_SUBMIT_UPDATE;
  submit.count = (uint32_t)(argc - first - 1);
  submit.items = (const char* const*)argv + first + 1;
  submit.queue = ZUM_RUN_AT_ONCE;
  ZumKBOpenArgs kb = ZUM_RECORD_INIT(ZumKBOpenArgs);
  kb.path = kb_path;
  ZumQParserNewArgs reading = ZUM_RECORD_INIT(ZumQParserNewArgs);
  reading.force_case = force_case;
  ZumQParser parser = NULL;
  char field_name[] = "$stars";
  ZumTFieldNewArgs make = ZUM_RECORD_INIT(ZumTFieldNewArgs);
  make.name = field_name;
  make.values = ZUM_TFIELD_SCORES;
  ZumTField field = NULL;
  ZumStatus status = ZumCollectionOpen(session, &collection, &open);
  if (status >= ZUM_OK) status = ZumCollectionSubmit(collection, &submit);
  if (status >= ZUM_OK && kb_path != NULL) status = ZumKBOpen(session, NULL, &kb);
  if (status >= ZUM_OK) status = ZumQParserNew(session, &parser, &reading);
  if (status >= ZUM_OK && star_count > 0) status = ZumTFieldNew(session, &field, &make);
  for (int i = 0; status >= ZUM_OK && i < star_count; ++i) {
    char key[300];
    snprintf(key, sizeof key, "%.*s", (int)(strrchr(stars[i], '=') - stars[i]), stars[i]);
    status = GiveStars(session, field, key, atoi(strrchr(stars[i], '=') + 1));
  }
  if (status < ZUM_OK) {
    fprintf(stderr, "queries: failed with status %d\n", status);
    ZumSessionFree(session);
    return EXIT_FAILURE;
  }

  char line[1000];
  while (fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    ZumSearchNewArgs query = ZUM_RECORD_INIT(ZumSearchNewArgs);
    query.query = line;
    query.parser = parser;
    ZumSearch search = NULL;
    const ZumStatus searched = ZumSearchNew(session, &search, &query);
    if (search == NULL) {
      printf("error %d\n", searched);
      continue;
    }
    PrintFound(session, search);
    ZumSearchFree(search);
  }
  ZumSessionFree(session); /* Frees the parser and the field too. */
  return EXIT_SUCCESS;
}
