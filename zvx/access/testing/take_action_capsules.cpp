/*
 * Drives ZVX_CommandHandler in process. OpenTable publishes a request and holds a use frame on it;
 * RunCommand puts that request, the command and a row number into a capsule, then turns the state
 * left by the handler into an Outcome. The OpenTable must outlive each command run on its request.
 */
#include "zvx/access/testing/take_action_capsules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zvx/access/command_handler.h"

namespace zvx::testing {

namespace {

class TableRequest : public qnagf {
 public:
  TableRequest(RequestDetail* detail, bool withOriginNode) : qnagf(detail, nullptr, nullptr), origin_(withOriginNode) {
    SetRowSize(128);
  }
  void TakeSample() override {}
  int NumColumns() override { return origin_ ? 1 : 0; }
  int GetColumnInfo(ColumnInfo* info, int index) override {
    if (!origin_ || index != 0) return AGF_BAD_COLUMN_INDEX;
    *info = ColumnInfo{"originnode", 0, 128, AGF_COLUMN_CHARACTER};
    return 0;
  }
  int ColumnIsException(char*, char*, _IntfOper, char*) override { return 0; }

 private:
  bool origin_;
};

}  // namespace

OpenTable::OpenTable(const std::string& table, bool withOriginNode, const std::string& node) {
  detail_.table = table;
  detail_.node = node;
  // The request gets the address of detail_, so the table and node are filled in first.
  request_ = new TableRequest(&detail_, withOriginNode);
  agf::publishRequest(request_);
  use_ = std::make_unique<agf::UseFrame>(request_->State());
}

OpenTable::~OpenTable() {
  // Ended by hand because members are destroyed only after this body, when the request would
  // already be closed.
  use_.reset();
  agf::closeRequest(request_);
}

void OpenTable::AddRow(const std::string& originNode) {
  std::string row(128, ' ');
  // A five-character node leaves 123 blanks; a longer one is cut at 128, so the row keeps the size
  // set by SetRowSize.
  row.replace(0, std::min<size_t>(originNode.size(), 128), originNode.substr(0, 128));
  request_->InsertRow(row.data());
}

Outcome RunCommand(qnagf* request, const std::string& command, const std::string& user, int row, int utf8) {
  agf::CapsuleState state;
  state.command = command;
  state.user = user;
  state.request = request;
  state.dataRow = row;
  state.utf8 = utf8;
  QnagfAutomationCapsule capsule(&state);
  EXPECT_EQ(ZVX_CommandHandler(&capsule), 0);
  // A result of -1 can mean that the handler set none.
  return Outcome{state.hasResult ? state.result : -1, state.message, state.finished};
}

}  // namespace zvx::testing
