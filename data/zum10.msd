# The descriptor of the message database, zum10.rsd, which the build writes from the message catalogue.
#
# Each letter and facility of the message codes has one text field:
#   record 0              the facility's title
#   record group + 1      the group's title, a NUL, and the group's base record in decimal
#   record base + number  the text of a code; every group has 64 records
#
# Two tables hold all the fields, since the database is to be one file and a new container takes 16 members.
$control: 1
descriptor:
{
  data-table: err
  {
    varwidth: E0 e0
    varwidth: E1 e1
    varwidth: E2 e2
    varwidth: E3 e3
  }
  data-table: msg
  {
    varwidth: M0 m0
    varwidth: M1 m1
    varwidth: M2 m2
    varwidth: M3 m3
  }
}
$$
