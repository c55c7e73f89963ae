// Built instead of dbreader.cpp while the engine has no read-only open by
// host path: .DB tables are then refused with a message saying so, never
// opened through an open that could write them.
#include "tablecat/dbreader.h"

std::unique_ptr<TableReader> OpenDbTable(const std::string&, std::uint8_t, const Options&, Warnings&,
                                         std::string* error) {
  *error = "a .DB table, which this build of tablecat cannot read yet (its engine has no read-only open)";
  return nullptr;
}
