/*
 * Tests two token streams fed by records of items: one read through gateway services, the other
 * supplied by an application in place of the whole pipeline. Both draw on the same Source, whose
 * address travels as an opaque pointer through the interface and is cast back in the callbacks.
 * Source counts how often it is closed, so the tests can tell that a stream is closed exactly
 * once.
 */
#include <gmock/gmock.h>

#include "messages/streams.h"
#include "support/test_state.h"
#include "support/token_text.h"
#include "text/documents/pipeline.h"
#include "text/item_streams/application_stream.h"
#include "text/item_streams/gateway_stream.h"

namespace zum::test {
namespace {

/// Hands out its records, and fails when it is asked for more.
struct Source {
  static Source& Of(void* pointer) { return *static_cast<Source*>(pointer); }
  std::int16_t read(PtlStreamItems** out) {
    // Running dry is a failure, not an end: a stream ends properly through an end item or an empty
    // record.
    if (position == records.size()) return kFailed;
    *out = &records[position++];
    return 0;
  }

  std::vector<PtlStreamItems> records;
  std::size_t position = 0;
  int closed = 0;
  std::int32_t document = 0;
};

// The table's own pointer is passed on as the stream, so a test hands in its Source as the table.
// A null table makes the open fail.
const GatewayServices kGateway = {
    .stream_open =
        [](GlobalState*, PtlTable* table, const PtlStreamNewArgs&, PtlStream** out) {
          *out = reinterpret_cast<PtlStream*>(table);
          return table != nullptr ? kOk : kFailed;
        },
    .stream_read = [](GlobalState*, PtlStream* stream, PtlStreamItems** out) { return Source::Of(stream).read(out); },
    .stream_close =
        [](GlobalState*, PtlStream* stream) {
          ++Source::Of(stream).closed;
          return kOk;
        },
};

std::int16_t MakeTokenStream(void* source, ZumTokenStream* stream, std::int16_t size) {
  EXPECT_EQ(size, sizeof *stream);
  stream->data = source;
  stream->open = [](void* data, PtlDocContext* context) -> std::int16_t {
    // Each open starts again at the first record, which lets one stream be opened for several
    // documents.
    Source::Of(data).position = 0;
    Source::Of(data).document = context->document;
    // A negative document number provokes a failed open; any non-zero answer would do.
    return context->document < 0 ? 9 : 0;
  };
  stream->read = [](void* data, PtlStreamItems** out) { return Source::Of(data).read(out); };
  stream->close = [](void* data) {
    ++Source::Of(data).closed;
    return kOk;
  };
  return 0;
}

class ItemStreams : public testing::Test {
 protected:
  TestState state;
  GlobalState* gsv = state.gsv();
  // The block gives its length as 2, so "ab" is read from "abc"; likewise the field yields "v"
  // from "vw".
  PtlStreamItem items[5] = {{ZUM_ITEM_ZONE, {.zone = {"Z", ZUM_ZONE_BEGIN}}},
                            {ZUM_ITEM_WORD, {.text = "word"}},
                            {ZUM_ITEM_BLOCK, {.block = {2, "abc"}}},
                            {ZUM_ITEM_FIELD, {.field = {"F", 0, 1, "vw"}}},
                            {ZUM_ITEM_END}};
};

TEST_F(ItemStreams, AGatewaysRecordsAreReadItemByItem) {
  gsv->gateway_services = &kGateway;
  // A step of two items, so that three items starting at the zone are the zone, the block and the
  // end item.
  constexpr std::uint16_t kEveryOther = 2 * sizeof(PtlStreamItem);
  // An empty record ends the stream, even after others. The fourth case has no such end, so the
  // next read fails and shows as "!". The last three are refused at once: a negative count, items
  // missing although one is counted, and an item size of 2, too small for an item.
  const std::pair<std::vector<PtlStreamItems>, const char*> cases[] = {
      {{{}}, ""},
      {{{.item_count = 1, .items = items}, {.item_count = 3, .items = items + 1}, {}}, "[Z:word|ab{F=v}"},
      {{{.item_size = kEveryOther, .item_count = 3, .items = items}}, "[Z:ab"},
      {{{.item_count = 1, .items = items}}, "[Z:!"},
      {{{.item_count = -1, .items = items}}, "!"},
      {{{.item_count = 1}}, "!"},
      {{{.item_size = 2, .item_count = 1, .items = items}}, "!"},
  };
  ScopedDstr stream(gsv);
  for (const auto& [records, tokens] : cases) {
    Source source = {records};
    ASSERT_EQ(DstrPtlNew(gsv, reinterpret_cast<PtlTable*>(&source), {}, stream.out()), kOk);
    EXPECT_EQ(TokenText(gsv, stream.get()), tokens);
    // Once ended or failed, the stream must not start giving items again.
    EXPECT_LT(stream.next(), 0);
    stream.reset();
    EXPECT_EQ(source.closed, 1);
  }
  EXPECT_EQ(DstrPtlNew(gsv, nullptr, {}, stream.out()), kFailed);
  EXPECT_EQ(stream.get(), nullptr);
}

TEST_F(ItemStreams, AnApplicationsStreamTakesThePlaceOfThePipeline) {
  Source source = {{{.item_count = 5, .items = items}}};
  // The hook is handed over by address and read again at each LexpipeNew, as the change of
  // callback below relies on, so it must outlive its use.
  ApplicationStreamHook hook = {MakeTokenStream, &source};
  ASSERT_EQ(LexpipeSetStreamHook(gsv, DstrWrpAppStream, &hook), kOk);
  ScopedDstr stream(gsv);
  ASSERT_EQ(LexpipeNew(gsv, stream.out()), kOk);

  DstrDocRef document = {.key = 1};
  ASSERT_EQ(DstrOpen(gsv, stream.get(), &document), kOk);
  EXPECT_EQ(stream.next(), kTokenZone);
  document.key = 2;
  // Reopened after a single token: reading must begin at the zone again, not go on at the word.
  ASSERT_EQ(DstrOpen(gsv, stream.get(), &document), kOk);
  EXPECT_EQ(TokenText(gsv, stream.get()), "[Z:word|ab{F=v}");
  EXPECT_EQ(source.document, 2);
  document.key = -1;
  EXPECT_EQ(DstrOpen(gsv, stream.get(), &document), kFailed);
  stream.reset();
  // Opened three times, the last time without success, yet closed once, when the stream is
  // released.
  EXPECT_EQ(source.closed, 1);

  // Reports success without filling in any function; such a stream must be refused.
  hook.callback = [](void*, ZumTokenStream*, std::int16_t) { return kOk; };
  EXPECT_EQ(LexpipeNew(gsv, stream.out()), kFailed);
  EXPECT_THAT(state.codes(), testing::ElementsAre(msg::kApplicationStreamFailed, msg::kApplicationStreamIncomplete));
}

}  // namespace
}  // namespace zum::test
