// Test support: the body of one message-flow accounting publication.
#pragma once

#include <string>

namespace zbn::testing {

// Puts together the XML text of one accounting record from parts that a test can replace one by
// one. The defaults agree with each other: 150 messages in the minute from 10:00 to 10:01, counted
// alike for the flow, its thread, its node and the terminal.
struct AccountingPublication {
  std::string recordType = "Snapshot";  // empty: no attribute
  std::string group = "EG1";
  std::string flow = "MF1";
  std::string flowAttributes = "StartDate=\"2026-12-14\" StartTime=\"10:00:00.000\" EndDate=\"2026-12-14\" "
                               "EndTime=\"10:01:00.000\" TotalInputMessages=\"150\"";
  std::string threads = "<Threads Number=\"1\"><ThreadStatistics Number=\"1\" TotalNumberOfInputMessages=\"150\"/>"
                        "</Threads>";
  std::string nodes = "<Nodes Number=\"1\"><NodeStatistics Label=\"IN\" Type=\"VXInput\" CountOfInvocations=\"150\">"
                      "<TerminalStatistics Label=\"out\" Type=\"Output\" CountOfInvocations=\"150\"/>"
                      "</NodeStatistics></Nodes>";

  std::string body() const {
    std::string text = "<FlowAccounting";
    if (!recordType.empty()) text += " RecordType=\"" + recordType + "\"";
    // The parts go in as they stand, without escaping, so a quote or ampersand in a group or flow
    // name must come as an XML entity to keep the text well-formed.
    text += " RecordCode=\"MajorInterval\"><MessageFlow BrokerUUID=\"b-uuid\" ExecutionGroupName=\"" + group +
            "\" ExecutionGroupUUID=\"g-uuid\" MessageFlowName=\"" + flow + "\" AccountingOrigin=\"Anywhere\" " +
            flowAttributes + "/>" + threads + nodes + "</FlowAccounting>";
    return text;
  }
};

}  // namespace zbn::testing
