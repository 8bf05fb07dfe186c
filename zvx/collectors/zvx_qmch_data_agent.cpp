/*
 * Serves QMCH_DATA rows from an on-demand channel inquiry. The constructor reads the request's
 * terms into channelName and kind, TakeSample passes both to the inquiry with the queue manager's
 * name, and ColumnIsException later judges fetched rows against the terms.
 */
#include "zvx_qmch_data_agent.h"

#include <cstring>

#include "zvx/access/channel_inquiries.h"
#include "zvx/collectors/demand_collector.h"

zvx_qmch_data_agent::zvx_qmch_data_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmch_data_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmch_data_agent::~zvx_qmch_data_agent() { TakeSampleDestructor(); }

void zvx_qmch_data_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_data_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::NameFilter name{"CHNAME", zvx::NameRule::kEqualPlainTerms, channelName, sizeof channelName};
  int typeTerms = 0;
  zvx::ReadDemandFilters(*this, {&name}, [&](const FLT1_FILTERINFO& term) {
    if (std::strcmp(term.column, "CHTYPE") != 0) return;
    ++typeTerms;
    // A term on another type leaves kind at 0, so both kinds are asked for. For 254, "equal" gives
    // 2 and "not equal" gives 1.
    if (zvx::FilterInteger(term) != zvx::kClusterQmgrEntry) return;
    if (term.compare == INTF_EQ) kind = 2;
    if (term.compare == INTF_NE) kind = 1;
  });
  // Several CHTYPE terms cannot be expressed by one kind, so the inquiry goes back to both.
  if (typeTerms > 1) kind = 0;
}

void zvx_qmch_data_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_data_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  zvx::AskForEveryObjectWhenEmpty(channelName);
  // Declared outside the lambda and captured by reference, so that one handle carries over from
  // fetch to fetch.
  zvx::chinfoDataHandle handle;
  zvx_qmch_data_data_t row{};
  zvx::SampleDemandRows(
      *this, *originNode, row,
      [&](zvx_qmch_data_data_t& r) { return zvx::ZVX_GetChannelInfo(&r, &handle, channelName, qmgrName, kind); },
      [&](zvx_qmch_data_data_t& r) {
        // The conversion writes back into uchdesc, so its source has to be a separate copy.
        char description[sizeof r.uchdesc];
        std::memcpy(description, r.uchdesc, sizeof description);
        zvx::FillUtf8Cut(r.uchdesc, sizeof r.uchdesc, description, sizeof description, originNode->ccsid, trace);
      });
}

void zvx_qmch_data_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_data_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmch_data_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmch_data_data_t*>(row);
  const int generic = zvx::GenericNameTerm(column, "CHNAME", op, value, fields.chname, sizeof fields.chname);
  // A negative result means the generic-name test did not decide, and only then is the base class
  // asked.
  return generic >= 0 ? generic : zvx_qmch_data_base::ColumnIsException(row, column, op, value);
}
