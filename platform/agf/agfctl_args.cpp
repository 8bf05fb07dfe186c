// Reading agfctl's command line.
#include "agf/agfctl_args.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "agf/qnagf.h"

namespace agf {

// Adjacent literals join into one string, so every line carries its own line end. The verbs and
// options are matched separately in parseAgfctl; a change to either needs the same change in the
// other.
const char* const kAgfctlUsage =
    "usage: agfctl [--socket PATH] [--json] VERB [ARGUMENTS]\n"
    "\n"
    "Talks to a running agent through its framework socket (--socket, else\n"
    "AGF_SOCKET, else /tmp/agf-<uid>/agf.sock).\n"
    "\n"
    "verbs:\n"
    "  list [TABLE]          the agent's tables and their columns (name, type,\n"
    "                        width in bytes, offset in the row)\n"
    "  sample TABLE [OPTS]   samples the table once and prints its rows\n"
    "  watch TABLE [OPTS]    keeps a request on the table open and prints rows as\n"
    "                        the agent pushes them (and, with --interval, the\n"
    "                        rows of a sample every interval) until interrupted\n"
    "  action [--node NODE]... COMMAND...\n"
    "                        sends a take-action command and prints its result\n"
    "                        and message; without --node it names no subnode\n"
    "  shutdown [--code N]   asks the agent to shut down; zhpmain returns N (0)\n"
    "  history TABLE         has the framework take the table's history sample\n"
    "                        now and prints how many rows it wrote to the\n"
    "                        table's history file; refused (exit status 1)\n"
    "                        when the table has no history collection\n"
    "  info                  what the agent registered with the framework: its\n"
    "                        product code and version, its affinities in the\n"
    "                        order set, host name, separator, node type and\n"
    "                        currency, and its tables with the call that\n"
    "                        registered each (RegisterWithManager or\n"
    "                        RegisterClass); then the agent's own node and its\n"
    "                        subnodes with product, version, affinities and\n"
    "                        the host texts each is tied to\n"
    "  help                  this text\n"
    "\n"
    "options of sample and watch:\n"
    "  --where COND          a filter condition COLUMN<op>VALUE, op one of\n"
    "                        = != >= <= < > (a VALUE cannot start with one of\n"
    "                        < > = !); conditions are ANDed. The operators'\n"
    "                        codes, as agents see them: = 1, != 2, >= 3,\n"
    "                        <= 4, < 5, > 6\n"
    "  --equals COLUMN VALUE the condition COLUMN=VALUE with the value taken as\n"
    "                        it is (e.g. a text that starts with <)\n"
    "                        COLUMN PARMA passes a request parameter to the\n"
    "                        agent instead of a condition on the rows, e.g.\n"
    "                        --sample-type 3 --where 'PARMA=FIRST;ROWS;10'\n"
    "                        (or LAST;ROWS;5) for the first or last rows\n"
    "                        A value on a column named STAT_UID (a user\n"
    "                        statistics identifier) reaches the agent\n"
    "                        scrambled, as user identifiers do\n"
    "  --or                  starts a new group of conditions; a row passes\n"
    "                        when every condition of one group holds\n"
    "  --situation NAME      the situation the request belongs to (\"UADVISOR_\"\n"
    "                        names are historical collection)\n"
    "  --sample-type N       the sample type (3: snapshot with row limits)\n"
    "  --node NODE           a subnode the request names; may be repeated (the\n"
    "                        first is the destination node); without --node\n"
    "                        the request names every subnode registered when\n"
    "                        it opens\n"
    "  --interval SECONDS    the request's interval\n"
    "  --action COMMAND      watch: the situation's action, a take-action command\n"
    "                        (one argument: quote it) run for every row that a\n"
    "                        sample of the request keeps, on a framework thread\n"
    "                        while the samples go on; needs --situation and, for\n"
    "                        samples, --interval. Each run prints a line: the\n"
    "                        row's number in its sample, the command's result\n"
    "                        and message (a command that the agent runs on after\n"
    "                        answering has answered when it was started)\n"
    "  --user NAME           the requesting user; must be the one you are\n"
    "  --columns A,B,...     sample: print only these columns, in this order\n"
    "                        (names as agfctl list shows them, any case);\n"
    "                        refused (exit status 2) when the table has no\n"
    "                        such column\n"
    "  --count N             watch: stop after N rows (with --action: after N\n"
    "                        outcomes of the action); rows the agent dropped\n"
    "                        count too\n"
    "\n"
    "output: an aligned table with column headers, or with --json one JSON\n"
    "object per line. Exit status 0 on success, 1 when the agent refused or\n"
    "failed the request or its answer was malformed (or the output could not\n"
    "be written: a watch then ends), 2 for bad arguments\n"
    "(also a condition the table cannot take: a column it does not have, a\n"
    "value of the wrong type), 3 when rows are missing: a sample cut at the\n"
    "agent's sample bound\n"
    "(AGF_MAX_SAMPLE_BYTES; the rows kept are printed) or rows of a watch\n"
    "lost; standard error says so and, with --json, a last line\n"
    "{\"incomplete\":MESSAGE} or a line {\"rows_lost\":N}.\n"
    "\n"
    "history collection: the agent's framework collects a table's history when\n"
    "it is started with AGF_HISTORY naming the table, as TABLE:SECONDS entries\n"
    "separated by \",\" (e.g. AGF_HISTORY=QMQ_LH:900,QMCH_LH:900), and\n"
    "QNAGF_HIST_DIR naming the directory of the history files. Every SECONDS\n"
    "it samples the table with the situation UADVISOR_<TABLE> and appends the\n"
    "rows to the file <TABLE>, described by the header <TABLE>.hdr.\n";

namespace {

// Tail shared by the messages of parseCondition and --columns; both put the quoted name and a
// blank before it.
const char* const kNotAColumnName = "is not a column name (letters, digits and _ only)";

// Decimal digits, with a leading '-' only where the option takes negative numbers:
// no blanks, no '+', nothing after them.
bool number(const std::string& text, long minimum, long maximum, long& value) {
  // Index of the first digit: 1 after an accepted '-', else 0. When the minimum is 0 or more the
  // '-' stays in the checked range and fails the digit test, so "--interval -5" is refused.
  const size_t digits = minimum < 0 && !text.empty() && text[0] == '-' ? 1 : 0;
  // The size test catches "" and "-". all_of holds for an empty range, and strtol would then turn
  // such a text into 0, which many options accept.
  if (text.size() == digits || !std::all_of(text.begin() + static_cast<long>(digits), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return false;
  // strtol reports overflow through errno but never clears it, so a value left by an earlier call
  // would look like a failure. The range test alone is not enough: with a maximum of LONG_MAX, as
  // --count has, a longer number is clamped to LONG_MAX and would pass.
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && value >= minimum && value <= maximum;
}

}  // namespace

// Empty names need their own test because all_of is true for them. The ranges are spelled out
// instead of using isalnum, so the locale has no say in what counts as a letter.
bool isColumnName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Splits a condition at its first run of comparison characters. "depth>=10" gives the column
// DEPTH, INTF_GE and the value "10". The value is kept as text, with its blanks, since column
// types are not known here. On failure the result is empty and `error` holds the message; on
// success `error` is left alone.
std::optional<wire::Term> parseCondition(const std::string& text, std::string& error) {
  // The column is everything before the first comparison character, so that a
  // name with a character no column has is named as such, not taken for a
  // condition without a comparison.
  const size_t i = std::min(text.find_first_of("<>=!"), text.size());
  // An empty text ends up here as well as "=5": the search finds nothing and min() brings the
  // position down to the size, which is 0.
  if (i == 0) {
    error = "condition '" + text + "' does not start with a column name";
    return std::nullopt;
  }
  if (i == text.size()) {
    error = "condition '" + text + "' has no comparison (= != >= <= < >)";
    return std::nullopt;
  }
  const std::string name = text.substr(0, i);
  if (!isColumnName(name)) {
    error = "condition '" + text + "': '" + name + "' " + kNotAColumnName;
    return std::nullopt;
  }
  wire::Term term;
  // Bindings hold their filter names in upper case and compare them with strcmp, so a column typed
  // as "Depth" has to be sent as DEPTH to be found.
  for (size_t k = 0; k < i; ++k) term.column += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  // The symbol is compared as a whole, so the order of the entries does not matter: ">=" cannot
  // match the entry for ">".
  static const struct {
    const char* text;
    uint16_t compare;
  } operators[] = {{"!=", INTF_NE}, {">=", INTF_GE}, {"<=", INTF_LE}, {"=", INTF_EQ}, {"<", INTF_LT}, {">", INTF_GT}};
  // The comparison is the whole run of comparison characters after the column, so
  // that "<>" is refused rather than read as "<" with a value starting with ">".
  const size_t end = text.find_first_not_of("<>=!", i);
  // `end` is npos when nothing follows the comparison. "A=" is therefore valid: the symbol is "=",
  // and the value taken below starts at the end of the text and is empty.
  const std::string symbol = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
  for (const auto& op : operators) {
    if (symbol == op.text) {
      term.compare = op.compare;
      term.value = text.substr(i + symbol.size());
      return term;
    }
  }
  error = "condition '" + text + "' has an unknown comparison '" + symbol + "' (= != >= <= < >)";
  return std::nullopt;
}

// Works in two stages. The loop collects options and words in the order they come; the checks
// after it hold them against the verb. That is why "--count 5 watch T" is accepted although the
// option comes before the verb it depends on. Each failure sets `error` and returns nothing, so
// the caller never sees a half-read command.
std::optional<AgfctlCommand> parseAgfctl(const std::vector<std::string>& args, std::string& error) {
  AgfctlCommand command;
  std::vector<std::string> words;
  bool verbSeen = false;
  // Set by --or and cleared by the next condition, because the end of a group can only be recorded
  // once it is certain that another group follows.
  bool groupEndPending = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like, so "--socket --json" names a socket
    // "--json". Advancing `i` keeps the loop from reading the value again as an option; `arg`
    // still refers to the option itself, which the message needs.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    // Reports a missing value and a bad number with different messages. The limits passed in must
    // fit the field that the caller stores into, as the callers narrow the result with a plain
    // cast.
    auto numeric = [&](long minimum, long maximum, long& into) {
      std::string text;
      if (!value(text)) return false;
      if (!number(text, minimum, maximum, into)) {
        error = arg + " takes a number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
        return false;
      }
      return true;
    };
    long n = 0;
    // After the action's command has begun, every word belongs to it.
    if (verbSeen && command.verb == AgfctlCommand::Verb::kAction && !words.empty()) {
      // The rule starts with the command's first word, not with the verb: in "action --node A STOP
      // --json" the node is still read as an option, while --json is passed on as part of the
      // command.
      words.push_back(arg);
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Returns at once, so what follows is not read and the checks after the loop are skipped;
      // "--help --bogus" still shows the help. An error further left has already been returned.
      command.verb = AgfctlCommand::Verb::kHelp;
      return command;
    } else if (arg == "--json") {
      command.json = true;
    } else if (arg == "--socket") {
      if (!value(command.socket)) return std::nullopt;
    } else if (arg == "--where" || arg == "--equals") {
      std::string text;
      if (!value(text)) return std::nullopt;
      std::optional<wire::Term> term;
      if (arg == "--where") {
        term = parseCondition(text, error);
      } else {
        // COLUMN VALUE: the value as it is, whatever its first character.
        std::string given;
        if (!value(given)) return std::nullopt;
        term = parseCondition(text + "=", error);
        if (term && !term->value.empty()) {
          error = "--equals takes a column name, not '" + text + "'";
          term.reset();
        }
        // The given value is put in after parsing, so a text such as "<5" is never searched for
        // comparison characters.
        if (term) term->value = given;
      }
      if (!term) return std::nullopt;
      // The mark goes on the last term of the group that ends, so this must run before the new
      // term is appended. With "--where A=1 --where B=2 --or --where C=3" the term for B is marked
      // and the one for C is not, which reads as (A and B) or C.
      if (groupEndPending && !command.query.terms.empty()) command.query.terms.back().logical = FLT1_LOGICAL_END_GROUP;
      groupEndPending = false;
      command.query.terms.push_back(std::move(*term));
    } else if (arg == "--or") {
      // Refuses an --or with no condition before it and two in a row, either of which would make
      // an empty group. One at the end of the line is caught after the loop.
      if (command.query.terms.empty() || groupEndPending) {
        error = "--or stands between two groups of --where conditions";
        return std::nullopt;
      }
      groupEndPending = true;
    } else if (arg == "--situation") {
      if (!value(command.query.situation)) return std::nullopt;
      // Recorded separately from the name, so that an empty situation name still counts as given
      // in the checks below.
      command.query.hasSituation = true;
    } else if (arg == "--action") {
      if (!value(command.query.action)) return std::nullopt;
      // An empty text has to be refused here, because the checks below take an empty action to
      // mean that the option was not used.
      if (command.query.action.empty()) {
        error = "--action needs a command";
        return std::nullopt;
      }
    } else if (arg == "--sample-type") {
      if (!numeric(0, INT32_MAX, n)) return std::nullopt;
      command.query.sampleType = static_cast<int32_t>(n);
    } else if (arg == "--interval") {
      if (!numeric(0, INT32_MAX, n)) return std::nullopt;
      command.query.interval = static_cast<int32_t>(n);
    } else if (arg == "--node") {
      std::string node;
      if (!value(node)) return std::nullopt;
      // Only the first --node becomes the single destination node; the lists keep them all, in
      // order. Both the query and the command are filled because the verb, which decides which of
      // them matters, may not have been read yet.
      if (command.query.nodes.empty()) command.query.node = node;
      if (command.nodes.empty()) command.node = node;
      command.query.nodes.push_back(node);
      command.nodes.push_back(node);
    } else if (arg == "--user") {
      if (!value(command.query.user)) return std::nullopt;
    } else if (arg == "--columns") {
      std::string list;
      if (!value(list)) return std::nullopt;
      // "A,B" gives A from position 0 and B from position 2. After a trailing comma `start` equals
      // the size, where substr still succeeds and returns an empty name, so "A," is refused. A
      // second --columns adds to the first.
      size_t start = 0;
      for (;;) {
        const size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.empty()) {
          error = "--columns takes column names separated by commas, not '" + list + "'";
          return std::nullopt;
        }
        if (!isColumnName(name)) {
          error = "--columns: '" + name + "' " + kNotAColumnName;
          return std::nullopt;
        }
        command.columns.push_back(std::move(name));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "--count") {
      // The minimum of 1 keeps 0 free to mean that no count was given, which the check after the
      // loop relies on.
      if (!numeric(1, LONG_MAX, command.count)) return std::nullopt;
    } else if (arg == "--code") {
      if (!numeric(INT32_MIN, INT32_MAX, n)) return std::nullopt;
      command.code = static_cast<int>(n);
    } else if (arg.size() > 1 && arg[0] == '-' && !(verbSeen && command.verb == AgfctlCommand::Verb::kAction)) {
      // A single "-" does not get here and is treated like any other word. Nor does an unknown
      // option right after "action": it becomes the first word of the command.
      error = "unknown option " + arg;
      return std::nullopt;
    } else if (!verbSeen) {
      // Only the first word that is not an option is looked up here. Later ones are arguments, so
      // "sample list" samples a table called "list".
      static const struct {
        const char* name;
        AgfctlCommand::Verb verb;
      } verbs[] = {{"help", AgfctlCommand::Verb::kHelp},       {"list", AgfctlCommand::Verb::kList},
                   {"sample", AgfctlCommand::Verb::kSample},   {"watch", AgfctlCommand::Verb::kWatch},
                   {"action", AgfctlCommand::Verb::kAction},   {"shutdown", AgfctlCommand::Verb::kShutdown},
                   {"history", AgfctlCommand::Verb::kHistory}, {"info", AgfctlCommand::Verb::kInfo}};
      for (const auto& verb : verbs) {
        if (arg == verb.name) {
          command.verb = verb.verb;
          verbSeen = true;
        }
      }
      if (!verbSeen) {
        error = "unknown verb " + arg;
        return std::nullopt;
      }
    } else {
      words.push_back(arg);
    }
  }
  // An --or still waiting at the end has no group after it. Without this check it would be dropped
  // silently, and the request would be sent as if it had not been typed.
  if (groupEndPending) {
    error = "--or must be followed by a --where condition";
    return std::nullopt;
  }
  // Has to come before the checks below, since command.verb says nothing about the command line
  // until a verb has been read.
  if (!verbSeen) {
    error = "no verb given";
    return std::nullopt;
  }
  using Verb = AgfctlCommand::Verb;
  const Verb verb = command.verb;
  // Judged by the values, not by whether an option was typed, so "list --interval 0" passes like
  // plain "list". --node is left out because action takes it too; it has its own check at the end.
  const bool queryOptions = !command.query.terms.empty() || command.query.hasSituation ||
                            command.query.sampleType != 0 || command.query.interval != 0 ||
                            !command.query.user.empty() || !command.query.action.empty();
  if (queryOptions && verb != Verb::kSample && verb != Verb::kWatch) {
    error = "filter and request options belong to sample and watch";
    return std::nullopt;
  }
  // Narrower than the check above, which lets sample through: "sample T --action X" is refused
  // here, "list --action X" already there.
  if (!command.query.action.empty() && verb != Verb::kWatch) {
    error = "--action belongs to watch";
    return std::nullopt;
  }
  if (!command.query.action.empty() && !command.query.hasSituation) {
    error = "--action needs the situation it belongs to (--situation)";
    return std::nullopt;
  }
  if (command.count != 0 && verb != Verb::kWatch) {
    error = "--count belongs to watch";
    return std::nullopt;
  }
  if (!command.columns.empty() && verb != Verb::kSample) {
    error = "--columns belongs to sample";
    return std::nullopt;
  }
  // Code 0 cannot be told from no --code at all, so "--code 0" is accepted with every verb; it
  // asks for nothing that differs from the default.
  if (command.code != 0 && verb != Verb::kShutdown) {
    error = "--code belongs to shutdown";
    return std::nullopt;
  }
  // Options are settled by now; what remains is how many plain words each verb takes and where
  // they go.
  switch (verb) {
    // Words after "help" are ignored, so "help sample" works. Unlike --help, the verb does not end
    // the parsing, so a wrong option on the same line is still an error.
    case Verb::kHelp:
      break;
    case Verb::kList:
      if (words.size() > 1) {
        error = "list takes at most one table";
        return std::nullopt;
      }
      if (!words.empty()) command.table = words[0];
      break;
    case Verb::kSample:
    case Verb::kWatch:
      if (words.size() != 1) {
        error = "sample and watch take one table";
        return std::nullopt;
      }
      // Both copies are needed: sample and watch carry a query that names its table, while list
      // and history set only command.table.
      command.table = words[0];
      command.query.table = words[0];
      break;
    case Verb::kAction:
      if (words.empty()) {
        error = "action needs a command";
        return std::nullopt;
      }
      // The shell has already split the command, so the words are joined again with one blank
      // between them: STOP and "CHL A" become "STOP CHL A". Blanks inside a quoted argument
      // survive; several between arguments do not.
      for (const std::string& word : words) command.command += (command.command.empty() ? "" : " ") + word;
      break;
    case Verb::kHistory:
      if (words.size() != 1) {
        error = "history takes one table";
        return std::nullopt;
      }
      command.table = words[0];
      break;
    case Verb::kInfo:
      if (!words.empty()) {
        error = "info takes no arguments";
        return std::nullopt;
      }
      break;
    case Verb::kShutdown:
      if (!words.empty()) {
        error = "shutdown takes no arguments";
        return std::nullopt;
      }
      break;
  }
  if (!command.node.empty() && verb != Verb::kSample && verb != Verb::kWatch && verb != Verb::kAction) {
    error = "--node belongs to sample, watch and action";
    return std::nullopt;
  }
  return command;
}

}  // namespace agf
