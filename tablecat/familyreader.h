// tablecat: the dBase-family reader beyond plain dBase III+. Owns the
// values of dBase IV, FoxBASE, FoxPro 2 and Visual FoxPro tables and of
// tables with memo files as this program writes them: memos read when
// their record is, binary values as bytes, currency as an exact decimal,
// date and time, VFP's null bits, hidden system fields left out. Reads
// through dblib's family calls; calls the code pages and the warnings.
#pragma once

#include <memory>
#include <string>

#include "tablecat/reader.h"

// The table at `path`, which DBfamProbe accepted, or nullptr with the
// reason in *error.
std::unique_ptr<TableReader> OpenFamilyTable(const std::string& path, const Options& options, Warnings& warnings,
                                             std::string* error);

// The text of a currency value (ten-thousandths) with its four decimals,
// at `out` (21 bytes); its length.
std::size_t CurrencyText(std::int64_t tenThousandths, char* out);

// "dBase IV (0x8b)": a .DBF table's version for --schema.
std::string DbfVersionText(const char* name, unsigned versionByte);
