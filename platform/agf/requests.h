// The framework's work on tables: column layouts, opening, sampling and
// closing requests on behalf of a requester.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/wire.h"

namespace agf {

// The column layout of a table, read once from a probe request of its manager.
std::optional<wire::TableLayout> tableLayout(TableManager* manager, std::string& error);
// Every registered table with its layout; tables whose layout cannot be read are left out.
std::vector<wire::TableLayout> listTables();

// Opens a request on the query's table for the authenticated user: checks the
// filter terms against the table's columns, converts their values by column
// type and puts the user's (scrambled) identifier into the user columns.
// Terms on "PARMA" are request parameters: text, on no column of the table.
// Null with the reason in error when the request cannot be opened; with
// badQuery, *badQuery tells whether the query itself did not fit the table
// (a column it does not have or the framework sets, a value of the wrong
// type, an unknown comparison, another user) rather than the open failing.
// The consumer takes the request's rows: a requester's connection, or the
// history file of historical collection ("UADVISOR_" situations).
qnagf* openRequest(const wire::Query& query, const std::string& user, std::shared_ptr<RowConsumer> consumer,
                   std::string& error, bool* badQuery = nullptr);

// One sample: TakeSample in a use of its own, then the rows it inserted go to
// the consumer as one batch. Returns false with the reason when the sample failed.
// With kept, the rows the sample kept are also copied there, whole rows one
// after the other.
bool sampleRequest(qnagf* request, std::string& error, std::string* kept = nullptr);

// The filter name of a column (its upper-case name) and whether a filter term
// on it is the framework's own (the requesting user's identifier).
std::string filterName(const std::string& columnName);
bool isUserColumn(const wire::Column& column);

}  // namespace agf
