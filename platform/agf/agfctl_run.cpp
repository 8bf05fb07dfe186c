// What agfctl does with a parsed command: asks the agent through the client
// and prints its answer (see agfctl_run.h).
#include "agf/agfctl_run.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "agf/row_format.h"

namespace agf {
namespace {

constexpr size_t kPrintBlock = 64 * 1024;

// Exit statuses (agfctl --help): 0 done, 1 refused or failed, 2 bad
// arguments, 3 rows missing (a sample cut, or rows of a watch lost).
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
constexpr int kRowsMissing = 3;

// Messages may hold the agent's texts: printed as printableText shows them.
int fail(std::ostream& err, const std::string& message) {
  err << "agfctl: " << agf::printableText(message) << "\n";
  return kFailed;
}

// A usage error: the line that names it and where to read on, not the whole usage.
int badArguments(std::ostream& err, const std::string& message,
                 const std::string& pointer = "Run 'agfctl --help' for usage.") {
  err << "agfctl: " << agf::printableText(message) << "\n" << agf::printableText(pointer) << "\n";
  return kBadArguments;
}

std::string columnsPointer(const std::string& table) { return "Run 'agfctl list " + table + "' for its columns."; }

// A request the agent could not serve: bad arguments when it refused the query
// as not fitting the table, else a failure.
int refused(std::ostream& err, const agf::Client& client, const std::string& table, const std::string& error) {
  if (client.refusedAsBadRequest()) return badArguments(err, error, columnsPointer(table));
  return fail(err, error);
}

// Rows that did not all come: said on standard error and, with --json, as a
// last line of its own, so that a reader of either sees it.
int rowsMissing(std::ostream& out, std::ostream& err, const std::string& message, bool json) {
  err << "agfctl: " << agf::printableText(message) << "\n";
  if (json) out << "{\"incomplete\":" << agf::jsonString(message) << "}\n";
  return kRowsMissing;
}

void printLayout(std::ostream& out, const agf::wire::TableLayout& layout, bool json) {
  if (json) {
    out << agf::jsonLayout(layout) << "\n";
    return;
  }
  out << agf::printableText(layout.table) << " (" << agf::printableText(layout.application) << ", "
            << layout.rowSize() << " bytes per row)\n";
  size_t widths[3] = {6, 4, 5};
  for (const auto& column : layout.columns) {
    widths[0] = std::max(widths[0], column.name.size());
    widths[1] = std::max(widths[1], agf::typeName(column.type).size());
  }
  auto pad = [](const std::string& text, size_t width) { return text + std::string(width - std::min(width, text.size()), ' '); };
  out << "  " << pad("column", widths[0]) << "  " << pad("type", widths[1]) << "  " << pad("width", widths[2])
            << "  offset\n";
  for (const auto& column : layout.columns) {
    out << "  " << pad(agf::printableText(column.name), widths[0]) << "  " << pad(agf::typeName(column.type), widths[1]) << "  "
              << pad(std::to_string(column.length), widths[2]) << "  " << column.offset << "\n";
  }
}

int runVerb(const AgfctlCommand& command, Client& client, std::ostream& out, std::ostream& err) {
  std::string error;
  switch (command.verb) {
    case AgfctlCommand::Verb::kHelp:
      out << agf::kAgfctlUsage;
      return 0;
    case AgfctlCommand::Verb::kList: {
      std::vector<agf::wire::TableLayout> tables;
      if (!client.list(tables, error)) return fail(err, error);
      bool found = false;
      for (const auto& layout : tables) {
        if (!command.table.empty() && layout.table != command.table) continue;
        if (found && !command.json) out << "\n";
        printLayout(out, layout, command.json);
        found = true;
      }
      if (!command.table.empty() && !found) return fail(err, "no table " + command.table);
      return 0;
    }
    case AgfctlCommand::Verb::kSample: {
      agf::wire::TableLayout layout;
      agf::RowBlock rows;
      // A cut sample prints the rows it has, then says it was cut.
      std::string cut;
      if (!client.sample(command.query, layout, rows, error)) {
        if (!client.cut()) return refused(err, client, command.table, error);
        cut = error;
      }
      if (!command.columns.empty()) {
        auto selected = agf::selectColumns(layout, command.columns, error);
        if (!selected) return badArguments(err, error, columnsPointer(command.table));
        layout = std::move(*selected);
      }
      // The lines go out in blocks of about kPrintBlock bytes, each built in one buffer.
      const agf::RowSpan span{rows.data(), rows.count(), rows.rowSize()};
      const auto print = [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      };
      if (command.json) {
        agf::writeJsonLines(layout, span, print, kPrintBlock);
      } else {
        agf::writeTable(layout, span, print, kPrintBlock);
      }
      return cut.empty() ? 0 : rowsMissing(out, err, cut, command.json);
    }
    case AgfctlCommand::Verb::kWatch: {
      long seen = 0;
      uint64_t lostRows = 0;
      // --count: rows printed, or with --action the action's outcomes. Rows
      // the agent dropped count either way (no action runs for them), so that
      // a watch whose every row is dropped still ends.
      const auto counted = [&](uint64_t more) {
        if (command.count == 0) return true;
        if (more >= static_cast<uint64_t>(command.count - seen)) return false;
        seen += static_cast<long>(more);
        return true;
      };
      agf::wire::TableLayout current;
      const bool ended = client.watch(
          command.query,
          [&](const agf::wire::TableLayout& layout) {
            current = layout;
            if (!command.json) out << agf::formatStreamHeader(layout) << std::flush;
          },
          // A watch whose output can no longer be written (its reader is gone) ends.
          [&](const char* row) {
            out << (command.json ? agf::jsonRow(current, row) + "\n" : agf::formatStreamRow(current, row))
                      << std::flush;
            return out && (!command.query.action.empty() || counted(1));
          },
          [&](uint32_t lost) {
            err << "agfctl: the agent dropped " << lost << " rows\n";
            if (command.json) out << "{\"rows_lost\":" << lost << "}\n" << std::flush;
            lostRows += lost;
            return out && counted(lost);
          },
          [&](const agf::wire::ReflexResult& outcome) {
            out << agf::formatReflex(outcome, command.json) << std::flush;
            return out && counted(1);
          },
          error);
      if (!ended) return refused(err, client, command.table, error);
      if (!out) return 0;  // said once the verb is done
      if (lostRows > 0) {
        err << "agfctl: " << lostRows << " rows were lost in all\n";
        return kRowsMissing;
      }
      return 0;
    }
    case AgfctlCommand::Verb::kAction: {
      agf::wire::ActionResult result;
      if (!client.action(command.nodes, command.command, result, error)) return fail(err, error);
      if (command.json) {
        out << "{\"rc\":" << result.rc << ",\"result\":" << (result.hasResult ? std::to_string(result.result) : "null")
                  << ",\"message\":" << agf::jsonString(result.message) << "}\n";
      } else {
        out << "result:  " << (result.hasResult ? std::to_string(result.result) : "(none)") << "\n"
                  << "message: " << agf::printableText(result.message) << "\n"
                  << "rc:      " << result.rc << "\n";
      }
      return 0;
    }
    case AgfctlCommand::Verb::kHistory: {
      uint64_t rows = 0;
      if (!client.history(command.table, rows, error)) return fail(err, error);
      if (command.json) {
        out << "{\"table\":" << agf::jsonString(command.table) << ",\"rows\":" << rows << "}\n";
      } else {
        out << rows << " rows written to the history of " << command.table << "\n";
      }
      return 0;
    }
    case AgfctlCommand::Verb::kInfo: {
      agf::wire::AgentInfo info;
      if (!client.info(info, error)) return fail(err, error);
      out << (command.json ? agf::jsonInfo(info) + "\n" : agf::formatInfo(info));
      return 0;
    }
    case AgfctlCommand::Verb::kShutdown:
      if (!client.shutdown(command.code, error)) return fail(err, error);
      if (!command.json) out << "the agent is shutting down\n";
      return 0;
  }
  return 0;
}

}  // namespace

int agfctlUsageError(std::ostream& err, const std::string& reason) { return badArguments(err, reason); }

int runAgfctl(const AgfctlCommand& command, Client& client, std::ostream& out, std::ostream& err) {
  const int status = runVerb(command, client, out, err);
  // Output that could not be written whole is a failure, whatever the verb.
  if (!out.flush()) return fail(err, "the output could not be written");
  return status;
}

}  // namespace agf
