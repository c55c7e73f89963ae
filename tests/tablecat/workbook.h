// Test support of the xlsx tests: the parts of a workbook, read from its
// zip container (stored or deflated members, through zlib), so that the
// tests see the sheets' XML as a spreadsheet program reads it.
#pragma once

#include <map>
#include <string>

// Every member of the zip archive `bytes` by name, inflated; empty when the
// archive cannot be read (the test then fails on what it looks for).
std::map<std::string, std::string> ZipMembers(const std::string& bytes);
