# The descriptor of the message database, zum10.rsd, which the build writes from the message catalogue.
#
# Each letter and facility of the message codes has one text field, in a table of its own:
#   record 0              the facility's title
#   record group + 1      the group's title, a NUL, and the group's base record in decimal
#   record base + number  the text of a code; every group has 64 records
$control: 1
descriptor:
{
  data-table: e0r
  {
    varwidth: E0 e0t
  }
  data-table: e1r
  {
    varwidth: E1 e1t
  }
  data-table: e2r
  {
    varwidth: E2 e2t
  }
  data-table: e3r
  {
    varwidth: E3 e3t
  }
  data-table: m0r
  {
    varwidth: M0 m0t
  }
  data-table: m1r
  {
    varwidth: M1 m1t
  }
  data-table: m2r
  {
    varwidth: M2 m2t
  }
  data-table: m3r
  {
    varwidth: M3 m3t
  }
}
$$
