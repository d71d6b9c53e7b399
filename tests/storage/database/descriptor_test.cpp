/*
 * Tests how descriptors become schemas: which fields are derived from the declared ones, which
 * descriptors are refused, and how long a shared schema lives. The first two tests walk through
 * tables of cases, creating a database from each with the fixture. The last one opens a descriptor
 * by itself and lets a database share it, closing the two in both orders.
 */
#include "database_fixture.h"

namespace zum::test {
namespace {

class DescriptorTest : public DatabaseFixture {
 protected:
  /// Every field as "name:type:width", with a '*' when it is no independent column.
  std::string Layout() {
    // One flag byte for each field, indexed by field id.
    std::vector<std::uint8_t> derived(QDB_field_count(gsv, db.get()));
    QDB_mark_derived(gsv, db.get(), derived);
    std::string layout;
    for (FieldId field = 0; field < std::ssize(derived); ++field) {
      // A buffer for the type name, declared here so that it outlives the expression that uses the
      // name.
      QdbTypeName type;
      layout += QDBF_name(gsv, db.get(), field) + ":"s + QDB_type_name(gsv, QDBF_type(gsv, db.get(), field), &type) +
                ":" + std::to_string(QDBF_width(gsv, db.get(), field)) + (derived[field] != 0 ? "* " : " ");
    }
    return layout;
  }
};

TEST_F(DescriptorTest, DerivedFieldsAreAppendedOrTakenAsDeclared) {
  // A packed database starts with these four fields, ahead of the declared ones.
  const std::string field_table =
      "_DDFLAG:FIX-unsg:1* _DDVALUE:VAR-text:0* _DDVALUE_OF:FIX-unsg:4* _DDVALUE_SZ:FIX-unsg:2* ";
  // A declared field takes the place of a derived one, whatever its case: V_sz keeps its position
  // and its width of 4, and just v_OF is added. In the collection with ZumPtlKey, the dispatch
  // field gets no d_FN. An indirect field shows the type at the end of its chain, so `i` is an
  // xdate through `j` and `d`. Type names are cut to four letters, as in "floa".
  const struct {
    std::string tables, options, layout;
  } cases[] = {
      {Table("t", "fixwidth: a 40 text"), "", field_table + "a:FIX-text:40 "},
      {Table("t", "varwidth: v d;fixwidth: V_sz 4 unsigned-integer"), kUnpacked,
       "v:VAR-text:0 V_sz:FIX-unsg:4* v_OF:FIX-unsg:4* "},
      {Table("t", "dispatch: d;constant: c float 1.5;autoval: a DBROOT"), kUnpacked,
       "d:DSP-text:0* c:CON-floa:0* a:AUT-text:0* d_OF:FIX-unsg:4 d_SZ:FIX-unsg:4 d_FN:FIX-text:16 "},
      {Table("t", "dispatch: d;fixwidth: ZumPtlKey 9 text"), kUnpacked + "/collection = yes",
       "d:DSP-text:0* ZumPtlKey:FIX-text:9 d_OF:FIX-unsg:4 d_SZ:FIX-unsg:4 "},
      {Table("t", "indirect: i j;/indexed = yes") + Table("u", "indirect: j d") + Table("w", "fixwidth: d 4 xdate"),
       kUnpacked, "i:IND-xdat:0 i_RN:FIX-unsg:3* i_RN_IX:FIX-unsg:3* j:IND-xdat:0* j_RN:FIX-unsg:3* d:FIX-xdat:4* "},
      {Table("t", "fixwidth: n 2 signed-integer;/indexed = yes;/minmax = yes"), "",
       field_table + "n:FIX-sign:2 n_IX:FIX-unsg:3* n_MI:WRM-sign:0* n_MX:WRM-sign:0* "},
  };
  for (const auto& [tables, options, layout] : cases) {
    Create(tables, options);
    EXPECT_EQ(Layout(), layout);
  }
  QdbTypeName name;
  // An unknown half of the type is left blank, and the name stays eight characters wide; without a
  // data type the dash goes too.
  EXPECT_STREQ(QDB_type_name(gsv, QdbType::from_bits(0x0B), &name), "   -text");
  EXPECT_STREQ(QDB_type_name(gsv, QdbType::from_bits(0x62), &name), "FIX     ");
}

TEST_F(DescriptorTest, AFaultyDescriptorIsRefusedAndLeavesNothingBehind) {
  // Ends in a semicolon so that another line can follow directly.
  const std::string a = "fixwidth: a 1 text;";
  // Cases without options leave them empty. Some refusals depend on derived names: /minmax on `a`
  // needs a_MI, which the indirect field has taken. "A" duplicates "a" because case does not
  // count. In the chain i, j, k, j the loop does not include its start, so looking for a return to
  // `i` would not find it.
  const struct {
    MessageCode code;
    std::string tables, options;
  } cases[] = {
      {msg::kQdbDerivedFieldMistyped, Table("t", "varwidth: v d;fixwidth: v_SZ 4 text")},
      {msg::kQdbDerivedFieldMistyped, Table("t", "dispatch: d;dispatch: d_FN")},
      {msg::kQdbDerivedFieldMistyped, Table("t", a + "/minmax = yes;indirect: a_MI a")},
      {msg::kQdbBadFieldSize, Table("t", "fixwidth: x 5 signed-integer")},
      {msg::kQdbBadFieldSize, Table("t", "fixwidth: x 2 date")},
      {msg::kQdbBadFieldSize, Table("t", "fixwidth: x 4 float")},
      {msg::kQdbBadFieldSize, Table("t", "fixwidth: x 0 text")},
      {msg::kQdbBadFieldSize, Table("t", "fixwidth: x 65537 text")},
      {msg::kQdbTableWithoutFields, Table("t", "")},
      {msg::kQdbTableWithoutColumns, Table("t", "constant: c text x")},
      {msg::kQdbFileNameTooLong, Table("long", a)},
      {msg::kQdbFileNameTooLong, Table("t", "varwidth: v long")},
      {msg::kQdbDuplicateField, Table("t", a) + Table("u", "fixwidth: A 1 text")},
      {msg::kQdbDuplicateTable, Table("t", a) + Table("t", "fixwidth: b 1 text")},
      {msg::kQdbBadConstantDate, Table("t", a + "constant: c date never")},
      {msg::kQdbFieldTableMisplaced, Table("t", "fixwidth: _DDFLAG 1 text")},
      {msg::kQdbFieldTableMisplaced, Table("t", a + "worm: _DDVALUE_OF unsigned-integer")},
      {msg::kQdbIndirectTargetMissing, Table("t", "indirect: i nobody")},
      {msg::kQdbFieldServesItself, Table("t", "indirect: i j;indirect: j k;indirect: k j")},
      {msg::kQdbWormNotPacked, Table("t", a + "worm: w text"), kUnpacked},
      {msg::kQdbMinMaxNotPacked, Table("t", a + "/minmax = yes"), kUnpacked},
      {msg::kQdbIndexedFieldNotAlone, Table("t", a + "/indexed = yes;fixwidth: b 1 text")},
      {msg::kQdbNegativeOption, Table("t", a, "/offset = -4")},
      {msg::kFieldExternalOptionMissing, Table("t", a + "external: e text")},
      {msg::kQdbDescriptorIsWrapper, "instance-of: other"},
      {msg::kQdbWrapperWithSchema, "instance-of: other", "/priority = high"},
  };
  for (const auto& [code, tables, options] : cases) {
    // The first try may start what the instance then keeps, such as the date lexer.
    TryCreate(tables, options);
    // Drops the messages of the first try; the list below must hold exactly one code, from the
    // second.
    state.clear_messages();
    // Counted after the first try, so that what the instance keeps for good is not taken for a
    // leak.
    const std::size_t blocks = state.blocks_in_use();
    EXPECT_EQ(TryCreate(tables, options), kFailed) << tables;
    EXPECT_THAT(state.codes(), ElementsAre(code)) << tables << state.text();
    EXPECT_EQ(state.blocks_in_use(), blocks) << tables;
    // A refused descriptor must not leave a database file either.
    EXPECT_FALSE(dir.has("data.db"));
  }
}

TEST_F(DescriptorTest, ADescriptorOutlivesItsOpenerWhileOthersShareItsSchema) {
  const std::string layout = dir.write("layout.dsc", Descriptor(Table("t", "varwidth: v d;autoval: m MIRNNAME")));
  ScopedQdb descriptor(gsv);
  ASSERT_EQ(QDB_open_descriptor(gsv, descriptor.out(), layout.c_str()), kOk);
  // A descriptor opened by itself has a schema but no data: its count is 0 and writes fail.
  EXPECT_EQ(QDBN_count(gsv, descriptor.get(), "v"), 0);
  EXPECT_EQ(QDBN_write_string(gsv, descriptor.get(), "v", 0, "no files"), kFailed);

  ASSERT_EQ(db.create(path.c_str(), layout.c_str()), kOk);
  // The database shares the schema already open under this path instead of loading its own.
  EXPECT_EQ(QDB_schema_owner(gsv, db.get()), descriptor.get());
  EXPECT_EQ(descriptor.close(), kOk);
  // The opener has closed, but the database still uses the schema, so this purge must spare it;
  // the write and the read below depend on it.
  EXPECT_EQ(QDB_registry_purge(gsv), kOk);
  EXPECT_EQ(Set("v", 0, "still there"), kOk);
  EXPECT_EQ(Text("m", 0), "layout.dsc");

  // Now the other order: the descriptor joins the schema that the database holds, and the database
  // closes first.
  ASSERT_EQ(QDB_open_descriptor(gsv, descriptor.out(), layout.c_str()), kOk);
  EXPECT_EQ(db.close(), kOk);
  EXPECT_EQ(descriptor.close(), kOk);
  EXPECT_EQ(QDB_registry_purge(gsv), kOk);
  // With no user left, the purge has dropped the schema.
  EXPECT_EQ(QDB_registry_find(gsv, layout), nullptr);
}

}  // namespace
}  // namespace zum::test
