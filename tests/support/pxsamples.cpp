/*
 * Describes one small table whose fields and records are fixed, while the caller picks the number
 * of key fields and the table name.
 */
#include "tests/support/pxsamples.h"

PxTableSpec PxCust(std::uint16_t keyFields, const std::string& tableName) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 5), PxShortField("Qty"), PxDateField("When")};
  t.keyFields = keyFields;
  t.records = {{{PxAlpha("ann"), PxShort(1), PxDate(10)}},
               {{PxAlpha("bob"), PxShort(2), PxDate(20)}},
               {{PxAlpha("cy"), PxShort(3), PxDate(30)}}};
  t.tableName = tableName;
  return t;
}
