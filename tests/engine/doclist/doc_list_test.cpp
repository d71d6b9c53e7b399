/*
 * Exercises document lists of several kinds over the two partitions of ListTest: finding the same
 * document through each kind, reading and writing fields, stepping through results, deleting,
 * comparing typed values and recording disseminations and readers. An entry means something
 * different in each kind, such as a session number, a primary id, a partition key or a row, and
 * the calls translate it to the document. Messages gather in the shared state and are checked by
 * taking them, so their order within a test counts.
 */
#include "engine/doclist/document_services.h"
#include "engine/doclist/gateway_fields.h"
#include "engine/doclist/list_fixture.h"
#include "messages/dissemination.h"
#include "messages/document_lists.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using DocLists = ListTest;

TEST_F(DocLists, EveryKindLeadsToTheSameDocument) {
  // Four spellings of document 6, the last of "a". Rows count from 0, so it is row 5 with key
  // "a5", and its primary id is the third of the run 200 to 202.
  const std::pair<DlstKindId, DlstEntry> entries[] = {{DlstKindId::kSrvSesKey, 6},
                                                      {DlstKindId::kPrimaryKey, 202},
                                                      {DlstKindId::kPartitionKey, MakePartitionKey(a->number, 5)},
                                                      {DlstKindId::kFlatList, 5 | kIndexTag}};
  for (const auto& [kind, entry] : entries) {
    Dlst* list = DlstKindSlot(gsv, kind);
    SCOPED_TRACE(list->driver->name);
    EXPECT_EQ(DlstToDocId(gsv, list, entry), 6);
    EXPECT_EQ(DlstPrimaryId(gsv, list, entry), 202);
    EXPECT_EQ(text(list, entry, kKeyField), "a5");
    EXPECT_EQ(text(list, entry, "key"), "<1:5>");
    // A field that does not exist reads as empty text and is not a failure.
    EXPECT_EQ(text(list, entry, "NOSUCH"), "");
    DlstEntry found = 0;
    // DlstFind is tried on the other kinds alone; the flat list is left out.
    if (kind == DlstKindId::kFlatList) continue;
    EXPECT_EQ(DlstFind(gsv, list, 6, &found), kOk);
    EXPECT_EQ(found, entry);
  }
  Dlst* flat = DlstKindSlot(gsv, DlstKindId::kFlatList);
  // Without the tag, entries of the flat list also count from 0: 7 is the eighth and last
  // document, and 8 gives 0 without a message.
  EXPECT_EQ(DlstToDocId(gsv, flat, 0), 1);
  EXPECT_EQ(DlstToDocId(gsv, flat, 7), 8);
  EXPECT_EQ(DlstToDocId(gsv, flat, 8), 0);
  EXPECT_THAT(state.codes(), IsEmpty());
}

TEST_F(DocLists, AnUnusableEntryIsReportedOnceInARow) {
  Dlst* table = PtlXgenListNew(gsv, a->ddd, kAllRows, nullptr);
  EXPECT_EQ(table->driver->GetBase(gsv, table, 2), 0);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kListMethodMissing, msg::kListIndexUnusable));
  // This call fails for the same list and entry as the one before, so the message is not repeated.
  EXPECT_EQ(DlstEntMark(gsv, table, 2, {}), kFailed);
  EXPECT_THAT(state.take_codes(), IsEmpty());

  std::int32_t value = 0;
  // 150 lies in the gap between the primary ids 102 and 200. The message code itself is the
  // returned status.
  EXPECT_EQ(DlstFieldGet(gsv, DlstKindSlot(gsv, DlstKindId::kPrimaryKey), 150, kDocIdField, &value),
            msg::kNoSuchPrimaryId);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kNoSuchPrimaryId));
}

TEST_F(DocLists, ATableListIsAFlatResult) {
  Dlst* table = PtlXgenListNew(gsv, b->ddd, kAllRows, nullptr);
  EXPECT_EQ(DlstResultCount(gsv, table, kNoEntry), 2);
  const DlstEntry first = DlstResultStep(gsv, table, kNoEntry, ResultStep::kForward);
  const DlstEntry last = DlstResultStep(gsv, table, first, ResultStep::kForward);
  EXPECT_EQ(text(table, last, kKeyField), "b1");
  // The two ends differ: stepping forward from the last row gives 0, stepping back from the first
  // gives kNoEntry. As 0 is also a valid row, a caller cannot tell the end from the value alone.
  EXPECT_EQ(DlstResultStep(gsv, table, last, ResultStep::kForward), 0);
  EXPECT_EQ(DlstResultStep(gsv, table, first, ResultStep::kBack), kNoEntry);
  EXPECT_EQ(DlstFieldType(gsv, table, kNoEntry, kKeyField), kTypeOfNoEntry);
  EXPECT_EQ(text(table, 2, kKeyField), "failed");

  EXPECT_EQ(PtlXgenListNew(gsv, b->did, kAllRows, nullptr), nullptr);
  PtlXgenListNew(gsv, a->ddd, 1, nullptr);
  // Returning kFreeThisList makes DlstForEach free the list it is visiting. The lists made above
  // hang on the slot of their kind, which itself stays, so table must not be used after this.
  const auto free_it = [](Dlst*) { return kFreeThisList; };
  EXPECT_EQ(DlstForEach(gsv, free_it, DlstKindId::kGenericQdb), kOk);
  EXPECT_EQ(DlstKindSlot(gsv, DlstKindId::kGenericQdb)->next, nullptr);
}

TEST_F(DocLists, DeletionTellsOfEachEntry) {
  ASSERT_EQ(DlstFieldSetText(gsv, documents, 2, "TITLE", "secret"), kOk);
  dir.write("parts/b.mrg", "");
  // Entry 99 does not exist, 7 belongs to "b", whose documents are refused while b.mrg is there,
  // and 2 comes twice to show that a repeat is no failure. The flags in failed follow the order of
  // the entries.
  const std::array<DlstEntry, 5> entries = {99, 2, 2, 7, 3};
  std::array<std::uint8_t, 5> failed;
  EXPECT_EQ(DlstDelete(gsv, documents, entries, {.field = "TITLE"}, failed), kSomeEntriesUnknown);
  EXPECT_THAT(failed, ElementsAre(1, 0, 0, 1, 0));
  // The value is 0x80000000: deletion sets the top bit of the security field, and the field named
  // in the options is emptied.
  EXPECT_EQ(text(documents, 2, kSecurityField), "2147483648");
  EXPECT_EQ(text(documents, 2, "TITLE"), "");

  // With no entry deleted the result is kFailed, not kSomeEntriesUnknown.
  EXPECT_EQ(DlstDelete(gsv, documents, std::array<DlstEntry, 1>{8}, {}), kFailed);
  EXPECT_EQ(DlstDelete(gsv, documents, std::array<DlstEntry, 1>{1}, {.mode = 3}), kOk);
  EXPECT_EQ(text(documents, 1, kSecurityField), "0");
}

TEST_F(DocLists, TypedValuesOrderByClassAndThenByValue) {
  // Gets a real value by writing the number to a field of document 1 and reading it back typed, so
  // it has the form that the library produces.
  const auto real = [&](const char* number) {
    DlstTypedValue value;
    EXPECT_EQ(DlstFieldSetText(gsv, documents, 1, "WEIGHT", number), kOk);
    EXPECT_EQ(DlstFieldValue(gsv, documents, 1, "WEIGHT", &value), kOk);
    return value;
  };
  // Texts come before reals and reals before integers. 0x12 is signed and 0x22 unsigned, yet they
  // are ordered together by value: 0xFFFFFFFF as 0x12 is -1 and precedes 5, then come 7 and
  // 0x80000000. Having 9 before 10 rules out a comparison as text.
  const DlstTypedValue ascending[] = {{0x04},    {0x03, 0, {"a"}},   {0x03, 0, {"b"}},   real("-3"),
                                      real("9"), real("10"),         {0x12, 0xFFFFFFFF}, {0x22, 5},
                                      {0x12, 7}, {0x22, 0x80000000}, {0x32, 9},          {0x52, 1}};
  for (const DlstTypedValue& low : ascending) {
    for (const DlstTypedValue* high = &low + 1; high != std::end(ascending); ++high) {
      EXPECT_EQ(DlstValueCompare(gsv, low, *high), -1) << &low - ascending;
      EXPECT_EQ(DlstValueCompare(gsv, *high, low), 1) << &low - ascending;
    }
  }
  // 0x04 sorts below the others but cannot be compared with itself.
  EXPECT_EQ(DlstValueCompare(gsv, ascending[0], ascending[0]), kNotComparable);
  EXPECT_EQ(DlstValueCompare(gsv, {0x62}, {0x62}), kNotComparable);
}

TEST_F(DocLists, DisseminationsAndReadersAreAppended) {
  EXPECT_EQ(DlstDisseminate(gsv, documents, 2, "u", "t", "a,b"), kOk);
  EXPECT_EQ(DlstDisseminate(gsv, documents, 2, "u", "t2", nullptr), kOk);
  // The over-long record must be refused whole; the text read below holds just the first two.
  EXPECT_EQ(DlstDisseminate(gsv, documents, 2, "u", std::string(16360, 'x').c_str(), ""), msg::kDisseminationFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kDisseminationTooLong, msg::kDisseminationFailed));
  EXPECT_EQ(text(documents, 2, "_DISSEMINEE"), "<u<+t+>a>b>\n <u<+t2+\n");

  for (const char* user : {"joanne", "ann", "bob"})
    EXPECT_EQ(DlstReadListAdd(gsv, documents, 2, nullptr, user), kOk);
  EXPECT_EQ(text(documents, 2, "_READLIST"), "joanne bob");

  EXPECT_THAT(DlstEntryFields(gsv, documents, 2),
              ::testing::UnorderedElementsAre(StrEq("WEIGHT"), StrEq("TITLE"), StrEq("DOC"), StrEq(kKeyField)));
}

TEST_F(DocLists, AGatewayServesItsFieldsByTheDocumentsKey) {
  static constexpr GatewayField kFields[] = {{"Title", 80, GatewayFieldKind::kText}};
  static constexpr GatewayFieldServices kGateway = {
      .collection_of = [](GlobalState* any,
                          DocId id) { return id > 6 ? reinterpret_cast<CollectionHandle*>(any) : nullptr; },
      .fields_of = [](const CollectionHandle*) { return std::span<const GatewayField>(kFields); },
      .read =
          [](GlobalState*, CollectionHandle*, const char* key, const char* field, std::span<char> out) {
            std::snprintf(out.data(), out.size(), "%s of %s", field, key);
            return kOk;
          },
  };
  gsv->gateway_fields = &kGateway;
  // The field is declared as "Title" and found regardless of case, and the reader is handed the
  // caller's spelling. The size below is the declared 80, not the length of the text.
  EXPECT_EQ(text(documents, 7, "TITLE"), "TITLE of b0");
  EXPECT_EQ(DlstFieldSize(gsv, documents, 7, "TITLE"), 80);
  EXPECT_EQ(DlstFieldSet(gsv, documents, 7, "TITLE", 1), kFailed);
  EXPECT_EQ(text(documents, 6, "TITLE"), "");
}

}  // namespace
}  // namespace zum::test
