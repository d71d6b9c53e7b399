/*
 * Knowledge bases and assists, as an application uses them: a text file of topics is opened, renamed, given topics
 * and sub-topics that searches then expand, and has them deleted again; an assist over a collection's word list and
 * that knowledge base browses and finds words and topics; and a query map is written out through the topics. The
 * second argument is "threads" or "single".
 */
#include "road.h"

static ZumSession session;
static ZumCollection collection;
static ZumKB kb;

/* Expected complaints */

static void expect_complaints(void) {
  road_messages.complaints = 0;
  road_messages.expecting = true;
}

static int complaints(void) {
  road_messages.expecting = false;
  return road_messages.complaints;
}

/* Knowledge bases */

typedef struct {
  char path[256];
  char alias[64];
  bool read_only;
  void* user_data;
} KBInfo;

static KBInfo kb_info(ZumKB of) {
  KBInfo info = {"", "", false, NULL};
  const ZumKBGetInfoArgs args = ZUM_RECORD_INIT(ZumKBGetInfoArgs);
  ZumKBGetInfoResult* result = NULL;
  CHECK_EQ(ZUM_OK, ZumKBGetInfo(of, &args, &result));
  if (result == NULL) return info;
  CHECK(result->kb == of);
  CHECK(result->session == session);
  snprintf(info.path, sizeof info.path, "%s", result->path);
  snprintf(info.alias, sizeof info.alias, "%s", result->alias != NULL ? result->alias : "");
  info.read_only = result->read_only == ZUM_YES;
  info.user_data = result->user_data;
  CHECK_EQ(ZUM_OK, ZumKBGetInfoFree(result));
  return info;
}

static ZumStatus set_alias(ZumKB of, const char* alias, void* user_data) {
  ZumKBSetInfoArgs args = ZUM_RECORD_INIT(ZumKBSetInfoArgs);
  args.alias = alias;
  args.user_data = user_data;
  return ZumKBSetInfo(of, &args);
}

static ZumStatus save(const char* name, const char* query, const char* parent) {
  ZumKBSaveQueryArgs args = ZUM_RECORD_INIT(ZumKBSaveQueryArgs);
  args.name = name;
  args.query = query;
  args.parent = parent;
  return ZumKBSaveQuery(kb, &args);
}

static ZumStatus delete_topic(const char* name, const char* parent) {
  ZumKBDeleteArgs args = ZUM_RECORD_INIT(ZumKBDeleteArgs);
  args.name = name;
  args.parent = parent;
  return ZumKBDelete(kb, &args);
}

/* The documents, one word list of a line each. */
static const char* const texts[] = {"fox hen", "owl cow", "cat fishing fished", "duck goose"};
enum { TEXTS = sizeof texts / sizeof *texts };

static void make_collection(void) {
  static char names[TEXTS][256];
  const char* paths[TEXTS];
  for (int i = 0; i < TEXTS; ++i) {
    char name[16];
    snprintf(name, sizeof name, "doc%d", i);
    snprintf(names[i], sizeof names[i], "%s", road_write(name, texts[i]));
    paths[i] = names[i];
  }
  collection = road_open(session, road_path("farm"), NULL, ROAD_SERVICE);
  CHECK_EQ(ZUM_OK, road_submit(collection, ZUM_SUBMIT_ADD, paths, TEXTS, ZUM_RUN_AT_ONCE));
  ZumAdminAssistArgs list = ZUM_RECORD_INIT(ZumAdminAssistArgs);
  list.collection = collection;
  CHECK_EQ(ZUM_OK, ZumAdminAssist(session, &list));
}

static void check_names(void) {
  const KBInfo opened = kb_info(kb);
  CHECK(strcmp(opened.alias, "topics") == 0);
  const size_t length = strlen(opened.path);
  CHECK(length > 11 && strcmp(opened.path + length - 11, "/topics.skb") == 0);
  CHECK(!opened.read_only);

  int mine = 0;
  CHECK_EQ(ZUM_OK, set_alias(kb, "farm_1", &mine));
  KBInfo renamed = kb_info(kb);
  CHECK(strcmp(renamed.alias, "farm_1") == 0);
  CHECK(renamed.user_data == &mine);
  /* A refused alias leaves the old one; no alias and no user data leave both. */
  expect_complaints();
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, set_alias(kb, "two words", NULL));
  CHECK_EQ(1, complaints());
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, set_alias(kb, ZUM_KB_NO_ALIAS, NULL));
  CHECK_EQ(ZUM_OK, set_alias(kb, NULL, NULL));
  renamed = kb_info(kb);
  CHECK(strcmp(renamed.alias, "farm_1") == 0);
  CHECK(renamed.user_data == &mine);
  /* Queries name the topics by the alias. */
  CHECK_EQ(ZUM_OK, save("birds", "hen, owl", NULL));
  CHECK_EQ(2, road_count(session, "farm_1:birds"));
  CHECK_EQ(ZUM_OK, set_alias(kb, ZUM_KB_DEFAULT_ALIAS, NULL));
  CHECK(strcmp(kb_info(kb).alias, "topics") == 0);
  CHECK_EQ(2, road_count(session, "topics:birds"));
}

/* Topics and sub-topics, as searches see them. */
static void check_topics(void) {
  CHECK_EQ(2, road_count(session, "birds"));
  /* A topic replaces one of its name, and may use others. */
  CHECK_EQ(ZUM_OK, save("topics:birds", "hen, owl, duck", NULL));
  CHECK_EQ(3, road_count(session, "birds"));
  CHECK_EQ(ZUM_OK, save("animals", "birds, cat", NULL));
  CHECK_EQ(4, road_count(session, "animals"));

  /* A query map in place of a query. */
  const ZumQueryMapEntry fox = {"fox", NULL, ZUM_WEIGHT_REQUIRED, 0};
  const ZumQueryMapEntry hen = {"hen", NULL, ZUM_WEIGHT_EXCLUDED, 0};
  const ZumQueryMapEntry* entries[] = {&fox, &hen};
  ZumKBSaveQueryArgs mapped = ZUM_RECORD_INIT(ZumKBSaveQueryArgs);
  mapped.name = "hunters";
  mapped.map_count = 2;
  mapped.map = entries;
  CHECK_EQ(ZUM_OK, ZumKBSaveQuery(kb, &mapped));
  CHECK_EQ(0, road_count(session, "hunters"));
  mapped.map_count = 1;
  CHECK_EQ(ZUM_OK, ZumKBSaveQuery(kb, &mapped));
  CHECK_EQ(1, road_count(session, "hunters"));
  mapped.query = "fox";
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, ZumKBSaveQuery(kb, &mapped));

  /* Sub-topics: a parent that does not exist yet is made, as an Or of its children. */
  CHECK_EQ(ZUM_OK, save("honkers", "goose", "wetland"));
  CHECK_EQ(1, road_count(session, "wetland"));
  CHECK_EQ(ZUM_OK, save("dabblers", "duck", "wetland"));
  CHECK_EQ(ZUM_OK, save("dabblers", "duck, hen", "wetland"));
  CHECK_EQ(2, road_count(session, "wetland"));
  CHECK_EQ(2, road_count(session, "dabblers"));

  /* What is refused changes nothing. */
  expect_complaints();
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, save("swans", "swan", "dabblers"));
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, save("two\nlines", "cow", NULL));
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, save("swans", "swan", "two\nlines"));
  CHECK_EQ(3, complaints());
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, save("other:birds", "cow", NULL));
  CHECK_EQ(ZUM_ERROR_MISSING_ARGUMENT, save(NULL, "cow", NULL));
  CHECK_EQ(ZUM_ERROR_MISSING_ARGUMENT, save("birds", NULL, NULL));
  CHECK_EQ(3, road_count(session, "birds"));
  CHECK_EQ(2, road_count(session, "wetland"));

  /* Deleting a child leaves its parent with the others; the last one takes the parent along. */
  CHECK_EQ(ZUM_OK, delete_topic("dabblers", "wetland"));
  CHECK_EQ(1, road_count(session, "wetland"));
  CHECK_EQ(0, road_count(session, "dabblers"));
  CHECK_EQ(ZUM_OK, delete_topic("honkers", "wetland"));
  CHECK_EQ(0, road_count(session, "wetland"));
  expect_complaints();
  CHECK_EQ(ZUM_ERROR_BAD_ARGUMENT, delete_topic("wetland", NULL));
  CHECK(complaints() > 0);
  CHECK_EQ(ZUM_ERROR_MISSING_ARGUMENT, delete_topic(NULL, NULL));
  CHECK_EQ(ZUM_OK, delete_topic("hunters", NULL));
  CHECK_EQ(0, road_count(session, "hunters"));
}

/* Assists */

typedef struct {
  char words[16][64];
  ZumKB sources[16];
  uint32_t count, found;
} Words;

static Words browse(ZumAssist assist, ZumKB source, const char* start, void* user_value, ZumStatus expected) {
  Words words = {{{0}}, {0}, 0, 0};
  ZumAssistBrowseArgs args = ZUM_RECORD_INIT(ZumAssistBrowseArgs);
  args.source = source;
  args.start = start;
  args.user_value = user_value;
  ZumAssistBrowseResult* result = NULL;
  CHECK_EQ(expected, ZumAssistBrowse(assist, &args, &result));
  if (result == NULL) return words;
  CHECK(result->assist == assist);
  CHECK(result->source == source);
  for (uint32_t i = 0; i < result->word_count && i < 16; ++i)
    snprintf(words.words[i], sizeof words.words[i], "%s", result->words[i]);
  words.count = result->word_count;
  words.found = result->total;
  if (start != NULL) CHECK(result->start != NULL && strcmp(result->start, start) == 0);
  CHECK_EQ(ZUM_OK, ZumAssistBrowseFree(result));
  return words;
}

static Words find(ZumAssist assist, const char* word, uint32_t maximum, ZumStatus expected) {
  Words words = {{{0}}, {0}, 0, 0};
  ZumAssistFindArgs args = ZUM_RECORD_INIT(ZumAssistFindArgs);
  args.word = word;
  args.maximum = maximum;
  ZumAssistFindResult* result = NULL;
  CHECK_EQ(expected, ZumAssistFind(assist, &args, &result));
  if (result == NULL) return words;
  CHECK(result->assist == assist);
  CHECK(result->count <= maximum && result->count <= result->found);
  for (uint32_t i = 0; i < result->count && i < 16; ++i) {
    snprintf(words.words[i], sizeof words.words[i], "%s", result->words[i]);
    words.sources[i] = result->sources[i];
  }
  words.count = result->count;
  words.found = result->found;
  CHECK_EQ(ZUM_OK, ZumAssistFindFree(result));
  return words;
}

/* Whether `word` came from `source`. */
static bool has(const Words* words, const char* word, ZumKB source) {
  for (uint32_t i = 0; i < words->count && i < 16; ++i)
    if (strcmp(words->words[i], word) == 0 && (source == NULL || words->sources[i] == source)) return true;
  return false;
}

typedef struct {
  int source_count;
  ZumKB sources[8];
  int collection_count;
  ZumCollection collection;
  void* user_data;
} AssistInfo;

static AssistInfo assist_info(ZumAssist assist, ZumBoolean list) {
  AssistInfo info = {0, {0}, 0, NULL, NULL};
  ZumAssistGetInfoArgs args = ZUM_RECORD_INIT(ZumAssistGetInfoArgs);
  args.list_sources = list;
  args.list_collection = list;
  ZumAssistGetInfoResult* result = NULL;
  CHECK_EQ(ZUM_OK, ZumAssistGetInfo(assist, &args, &result));
  if (result == NULL) return info;
  CHECK(result->assist == assist);
  info.user_data = result->user_data;
  info.source_count = result->source_count;
  for (int i = 0; i < result->source_count && i < 8; ++i)
    info.sources[i] = result->sources[i];
  info.collection_count = result->collection_count;
  if (result->collection_count == 1) info.collection = result->collection[0];
  CHECK_EQ(ZUM_OK, ZumAssistGetInfoFree(result));
  return info;
}

static void check_assist(void) {
  int mine = 0;
  ZumAssistNewArgs args = ZUM_RECORD_INIT(ZumAssistNewArgs);
  args.user_data = &mine;
  args.collection_count = 1;
  args.collections = &collection;
  args.kb_count = 1;
  args.kbs = &kb;
  ZumAssist assist = NULL;
  CHECK_EQ(ZUM_OK, ZumAssistNew(session, &assist, &args));
  REQUIRE(assist != NULL);

  /* The knowledge base first, then the word list and its groups. */
  AssistInfo info = assist_info(assist, ZUM_YES);
  CHECK(info.user_data == &mine);
  CHECK_EQ(5, info.source_count);
  CHECK(info.sources[0] == kb && info.sources[1] == ZUM_ASSIST_WORDS && info.sources[2] == ZUM_ASSIST_CASES &&
        info.sources[3] == ZUM_ASSIST_STEMS && info.sources[4] == ZUM_ASSIST_SOUNDS);
  CHECK_EQ(1, info.collection_count);
  CHECK(info.collection == collection);
  info = assist_info(assist, ZUM_NO);
  CHECK_EQ(0, info.source_count);
  CHECK_EQ(0, info.collection_count);

  /* The word list, in its order, and by pattern. */
  Words all = browse(assist, ZUM_ASSIST_WORDS, NULL, NULL, ZUM_OK);
  CHECK_EQ(9, all.found);
  CHECK_EQ(9, all.count);
  CHECK(strcmp(all.words[0], "cat") == 0 && strcmp(all.words[8], "owl") == 0);
  const Words fish = browse(assist, ZUM_ASSIST_WORDS, "fish*", NULL, ZUM_OK);
  CHECK_EQ(2, fish.count);
  CHECK(strcmp(fish.words[0], "fished") == 0 && strcmp(fish.words[1], "fishing") == 0);
  browse(assist, NULL, NULL, NULL, ZUM_ERROR_MISSING_ARGUMENT);

  /* The topics of the knowledge base: all of them, or the top-level ones. */
  CHECK_EQ(ZUM_OK, save("honkers", "goose", "wetland"));
  const Words topics = browse(assist, kb, NULL, NULL, ZUM_OK);
  CHECK_EQ(4, topics.count);
  const Words top = browse(assist, kb, NULL, &mine, ZUM_OK);
  CHECK_EQ(3, top.count);
  CHECK(strcmp(top.words[0], "birds") == 0 && strcmp(top.words[1], "animals") == 0 &&
        strcmp(top.words[2], "wetland") == 0);

  /* A word, in the word list once for each of its sources and among the topics; the topics that hold a word, and
   * those that hold a topic by its name. */
  Words found = find(assist, "hen", 16, ZUM_OK);
  CHECK_EQ(4, found.count);
  CHECK(has(&found, "hen", ZUM_ASSIST_WORDS) && has(&found, "hen", ZUM_ASSIST_STEMS));
  found = find(assist, "n:birds", 16, ZUM_OK);
  CHECK_EQ(1, found.count);
  CHECK(has(&found, "birds", kb));
  found = find(assist, "C:hen", 16, ZUM_OK);
  CHECK_EQ(1, found.count);
  CHECK(has(&found, "birds", kb));
  found = find(assist, "C:birds", 16, ZUM_OK);
  CHECK_EQ(1, found.count);
  CHECK(has(&found, "animals", kb));
  /* Matches beyond the maximum are counted all the same. */
  found = find(assist, "hen", 2, ZUM_OK);
  CHECK_EQ(2, found.count);
  CHECK_EQ(4, found.found);
  CHECK_EQ(1, find(assist, "c:OWL", 1, ZUM_OK).count);
  /* A text file of topics does not tell what stands above a topic. */
  CHECK_EQ(0, find(assist, "P:honkers", 16, ZUM_OK).count);
  found = find(assist, "nowhere", 16, ZUM_OK);
  CHECK_EQ(0, found.count);
  find(assist, "X:hen", 16, ZUM_ERROR_BAD_ARGUMENT);
  find(assist, NULL, 16, ZUM_ERROR_MISSING_ARGUMENT);

  /* Chosen anew: a refused choice leaves it as it was. */
  ZumAssistSetInfoArgs change = ZUM_RECORD_INIT(ZumAssistSetInfoArgs);
  change.collection_count = 1;
  change.collections = (const ZumCollection*)&kb;
  change.kb_count = ZUM_NO_HANDLES;
  CHECK_EQ(ZUM_ERROR_BAD_RECORD, ZumAssistSetInfo(assist, &change));
  CHECK_EQ(5, assist_info(assist, ZUM_YES).source_count);
  change.collection_count = ZUM_NO_HANDLES;
  change.user_data = &change;
  CHECK_EQ(ZUM_OK, ZumAssistSetInfo(assist, &change));
  info = assist_info(assist, ZUM_YES);
  CHECK_EQ(0, info.source_count);
  CHECK_EQ(0, info.collection_count);
  CHECK(info.user_data == &change);
  CHECK_EQ(0, find(assist, "hen", 16, ZUM_OK).count);
  change.kb_count = 0;
  CHECK_EQ(ZUM_OK, ZumAssistSetInfo(assist, &change));
  info = assist_info(assist, ZUM_YES);
  CHECK_EQ(1, info.source_count);
  CHECK(info.sources[0] == kb);

  /* A knowledge base that is closed leaves the assist. */
  ZumKBOpenArgs again = ZUM_RECORD_INIT(ZumKBOpenArgs);
  again.path = road_path("topics.skb");
  again.alias = "second";
  ZumKB second = NULL;
  CHECK_EQ(ZUM_OK, ZumKBOpen(session, &second, &again));
  REQUIRE(second != NULL);
  CHECK_EQ(ZUM_OK, ZumAssistSetInfo(assist, &change));
  CHECK_EQ(2, assist_info(assist, ZUM_YES).source_count);
  CHECK_EQ(ZUM_OK, ZumKBClose(second));
  info = assist_info(assist, ZUM_YES);
  CHECK_EQ(1, info.source_count);
  CHECK(info.sources[0] == kb);
  /* The handle that is left shares the opened file, and still serves it. */
  CHECK_EQ(3, road_count(session, "birds"));
  CHECK_EQ(ZUM_ERROR_BAD_HANDLE, ZumKBClose(second));

  CHECK_EQ(ZUM_OK, ZumAssistFree(assist));
  CHECK_EQ(ZUM_ERROR_BAD_HANDLE, ZumAssistFree(assist));
}

/* A query map, written out through the topics: a required topic stands for its query, a blank entry is skipped, and
 * a weighted word only ranks what the topic finds. */
static void check_query_map(void) {
  const ZumQueryMapEntry birds = {"{birds}", NULL, ZUM_WEIGHT_REQUIRED, 0};
  const ZumQueryMapEntry blank = {"  ", NULL, ZUM_WEIGHT_FULL, 0};
  const ZumQueryMapEntry cat = {"cat", NULL, 50, 0};
  const ZumQueryMapEntry* entries[] = {&birds, &blank, &cat};
  ZumQueryMapArgs args = ZUM_RECORD_INIT(ZumQueryMapArgs);
  args.mode = ZUM_QUERY_MAP_EXPAND;
  args.entry_count = 3;
  args.entries = entries;
  ZumQueryMapResult* result = NULL;
  CHECK_EQ(ZUM_OK, ZumQueryMap(session, &args, &result));
  REQUIRE(result != NULL);
  CHECK(result->session == session);
  CHECK(strstr(result->query, "hen") != NULL && strstr(result->query, "duck") != NULL);
  CHECK(strstr(result->query, "{birds}") == NULL && strstr(result->query, "[.50]") != NULL);
  CHECK_EQ(3, road_count(session, result->query));
  CHECK_EQ(ZUM_OK, ZumQueryMapFree(result));
  /* A result that is not one, or is of another size, is refused. */
  ZumQueryMapResult forged = ZUM_RECORD_INIT(ZumQueryMapResult);
  forged.size = sizeof forged + 4;
  forged.session = session;
  CHECK_EQ(ZUM_ERROR_BAD_RECORD, ZumQueryMapFree(&forged));
  CHECK_EQ(ZUM_ERROR_BAD_RECORD, ZumQueryMapFree(NULL));
}

static void check_closed(void) {
  CHECK_EQ(ZUM_OK, ZumKBClose(kb));
  const ZumKBGetInfoArgs args = ZUM_RECORD_INIT(ZumKBGetInfoArgs);
  ZumKBGetInfoResult* result = NULL;
  CHECK_EQ(ZUM_ERROR_BAD_HANDLE, ZumKBGetInfo(kb, &args, &result));
  CHECK(result == NULL);
  CHECK_EQ(ZUM_ERROR_BAD_HANDLE, ZumKBGetInfo(ZUM_ASSIST_WORDS, &args, &result));

  /* The topics were written to the file, and are there when it is opened again. */
  ZumKBOpenArgs open = ZUM_RECORD_INIT(ZumKBOpenArgs);
  open.path = road_path("topics.skb");
  CHECK_EQ(ZUM_OK, ZumKBOpen(session, &kb, &open));
  CHECK_EQ(3, road_count(session, "birds"));
  CHECK_EQ(4, road_count(session, "animals"));
  CHECK_EQ(1, road_count(session, "wetland"));
  CHECK_EQ(ZUM_OK, ZumKBClose(kb));
}

/* A file that may not be written gives a knowledge base that may not be changed. */
static void check_read_only(void) {
  const char* path = road_write("fixed.skb", "$ROOT:birds\nbirds:hen\n");
  REQUIRE(chmod(path, 0444) == 0);
  if (access(path, W_OK) == 0) return; /* Nothing is refused to this user. */
  ZumKBOpenArgs open = ZUM_RECORD_INIT(ZumKBOpenArgs);
  open.path = path;
  ZumKB fixed = NULL;
  CHECK_EQ(ZUM_OK, ZumKBOpen(session, &fixed, &open));
  REQUIRE(fixed != NULL);
  CHECK(kb_info(fixed).read_only);
  ZumKBSaveQueryArgs save_args = ZUM_RECORD_INIT(ZumKBSaveQueryArgs);
  save_args.name = "owls";
  save_args.query = "owl";
  CHECK_EQ(ZUM_ERROR_ACCESS_DENIED, ZumKBSaveQuery(fixed, &save_args));
  ZumKBDeleteArgs delete_args = ZUM_RECORD_INIT(ZumKBDeleteArgs);
  delete_args.name = "birds";
  CHECK_EQ(ZUM_ERROR_ACCESS_DENIED, ZumKBDelete(fixed, &delete_args));
  CHECK_EQ(ZUM_OK, ZumKBClose(fixed));
}

int main(int argc, char** argv) {
  road_begin(argc, argv);
  session = road_start(argc >= 3 && strcmp(argv[2], "threads") == 0);
  make_collection();
  ZumKBOpenArgs open = ZUM_RECORD_INIT(ZumKBOpenArgs);
  open.path = road_write("topics.skb", "");
  CHECK_EQ(ZUM_OK, ZumKBOpen(session, &kb, &open));
  REQUIRE(kb != NULL);
  check_names();
  check_topics();
  check_assist();
  check_query_map();
  check_closed();
  check_read_only();
  CHECK_EQ(ZUM_OK, ZumCollectionClose(collection));
  CHECK_EQ(ZUM_OK, ZumSessionFree(session));
  return road_end("knowledge");
}
