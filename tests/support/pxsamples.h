// Test support: descriptions of small .DB tables that several tests and the
// fuzz seed writer share, for the writers of pxwriter.h.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/pxwriter.h"

// Customers: Name A5, Qty short, When date; three records (ann 1 day 10,
// bob 2 day 20, cy 3 day 30); the first `keyFields` fields are the key.
PxTableSpec PxCust(std::uint16_t keyFields = 0, const std::string& tableName = "CUST.DB");
