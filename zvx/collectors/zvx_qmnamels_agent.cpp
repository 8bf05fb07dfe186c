/*
 * Delivers namelist rows on demand. Construction resolves the origin node and copies the request's
 * NAMELIST term into namelistName; TakeSample then hands the name to a namelist inquiry that fills
 * one reused row at a time, and a second callback converts the description for each row.
 * ColumnIsException settles generic NAMELIST terms and leaves the others to the base class.
 */
#include "zvx_qmnamels_agent.h"

#include <cstring>

#include "zvx/access/channel_inquiries.h"
#include "zvx/collectors/demand_collector.h"

zvx_qmnamels_agent::zvx_qmnamels_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmnamels_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmnamels_agent::~zvx_qmnamels_agent() { TakeSampleDestructor(); }

void zvx_qmnamels_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmnamels_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::NameFilter name{"NAMELIST", zvx::NameRule::kEqualPlainTerms, namelistName, sizeof namelistName};
  zvx::ReadDemandFilters(*this, {&name});
}

void zvx_qmnamels_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmnamels_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  // Without an origin node there is neither a manager name nor a CCSID for the conversion below,
  // so the sample ends with no rows.
  if (originNode == nullptr) return;
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  zvx::AskForEveryObjectWhenEmpty(namelistName);
  // The inquiry gets this same handle on each call through a capture by reference, so it is
  // declared outside the callback and must outlive SampleDemandRows.
  zvx::namelistDataHandle handle;
  zvx_qmnamels_data_t row{};
  zvx::SampleDemandRows(
      *this, *originNode, row,
      [&](zvx_qmnamels_data_t& r) { return zvx::ZVX_GetNamelistInfo(&r, &handle, namelistName, qmgrName); },
      [&](zvx_qmnamels_data_t& r) {
        zvx::FillUtf8Cut(r.unldesc, sizeof r.unldesc, r.nldesc, sizeof r.nldesc, originNode->ccsid, trace);
        // Trailing blanks and zero bytes removed, within the column.
        for (size_t i = sizeof r.unldesc; i > 0 && (r.unldesc[i - 1] == ' ' || r.unldesc[i - 1] == '\0'); --i)
          r.unldesc[i - 1] = '\0';
      });
}

void zvx_qmnamels_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmnamels_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmnamels_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmnamels_data_t*>(row);
  const int generic = zvx::GenericNameTerm(column, "NAMELIST", op, value, fields.namelist, sizeof fields.namelist);
  // Zero is already a decision, so only a negative result passes the term to the base class.
  return generic >= 0 ? generic : zvx_qmnamels_base::ColumnIsException(row, column, op, value);
}
