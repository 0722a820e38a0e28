#pragma once
// The balance as the text report's default view: the run's header, then per
// flowsheet the material streams as columns (From, To, the key rows, each
// compound's flows and fractions), the energy streams (From, To, duty), and
// each block's key figures, its error tally and a column's stage profile.
// Tables wider than the page continue below in groups of columns that fit,
// the label columns repeated; long stream names wrap over header lines.
// Every text a reader gave is shown through printable().

#include <cstddef>
#include <ostream>

#include "report/balance.h"

namespace tqmapper::report {

void print_balance(const Balance& balance, std::ostream& out, size_t width);

}  // namespace tqmapper::report
