// Fuzzing harness of agfctl's watch: a layout, then samples in a row, rows the
// agent dropped, outcomes of the situation's action and an end, each frame
// made from the input by the framework's own encoders, so that the fuzzer
// reaches deep into the watch (--count reached by rows, dropped rows or
// outcomes; a second layout; an error or an end at any point) instead of
// stopping at the framing. Read and printed by runAgfctl, as agfctl does.
// Input: a byte of flags (bit 0 --json; bit 1 a situation's action; bits
// 2-3 none, a few or many columns of mixed types), a byte for --count (0:
// none), the layout's column widths as a record; then frames, each a byte
// choosing its kind and what it needs:
//   0 rows: a byte for the count, a byte added to the layout's row size
//     (0 to 3), and the row bytes as a record, repeated to fill the rows
//   1 dropped rows: four bytes of count
//   2 an action's outcome: a byte of flags, four bytes of row, and the
//     message and error as records
//   3 the end: a byte of status and the message as a record
//   4 an error or a refused query: a byte choosing which, the message as a record
//   5 another layout: widths as a record
//   6 any payload: a record
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "agf/agfctl_args.h"
#include "agf/agfctl_run.h"
#include "agf/client.h"
#include "agf/qnagf.h"
#include "agf/testing/answering_peer.h"
#include "agf/wire.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"

namespace {

namespace wire = agf::wire;

// At most this many frames and rows per input: the output stays small.
constexpr int kMaxFrames = 64;
constexpr size_t kMaxRowBytes = 64 * 1024;
// How agfctl --json says that rows were dropped.
constexpr char kDropped[] = "{\"rows_lost\":";

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Columns one after the other; their types cycle through the framework's four,
// the widths from the record (an integer column is 4 bytes wide whatever it says).
wire::TableLayout layoutOf(uint8_t shape, const std::vector<uint8_t>& widths) {
  static const int32_t kTypes[] = {AGF_COLUMN_CHARACTER, AGF_COLUMN_INTEGER, AGF_COLUMN_UTF8, AGF_COLUMN_UNSIGNED};
  wire::TableLayout layout{"ZTS", "T", {}};
  const size_t columns = shape == 0 ? 0 : shape == 1 ? 1 : shape == 2 ? 4 : 12;
  int32_t offset = 0;
  for (size_t i = 0; i < columns; ++i) {
    const int32_t type = kTypes[i % 4];
    const bool integer = type == AGF_COLUMN_INTEGER || type == AGF_COLUMN_UNSIGNED;
    const int32_t width = integer ? 4 : (i < widths.size() ? widths[i] : 8);
    layout.columns.push_back({i == 0 ? "text" : "c" + std::to_string(i), offset, width, type});
    offset += width;
  }
  return layout;
}

std::string rowsFrame(fuzz::InputReader& input, uint32_t rowSize) {
  const uint32_t count = input.byte();
  rowSize += input.byte() % 4;
  const std::vector<uint8_t> pattern = input.record();
  std::string bytes(std::min<size_t>(size_t{count} * rowSize, kMaxRowBytes), '\0');
  for (size_t i = 0; !pattern.empty() && i < bytes.size(); ++i) bytes[i] = static_cast<char>(pattern[i % pattern.size()]);
  const uint32_t whole = rowSize == 0 ? count : static_cast<uint32_t>(bytes.size() / rowSize);
  return wire::encodeRows(bytes.data(), whole, rowSize);
}

uint32_t word(fuzz::InputReader& input) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(input.byte()) << (8 * i);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrivateRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t flags = input.byte();
  const uint8_t count = input.byte();
  std::vector<std::string> line{"watch", "T"};
  if (flags & 1) line.insert(line.begin(), "--json");
  if (flags & 2) line.insert(line.end(), {"--situation", "S", "--interval", "60", "--action", "ZT ROW"});
  if (count != 0) line.insert(line.end(), {"--count", std::to_string(count)});
  std::string error;
  const auto command = agf::parseAgfctl(line, error);
  if (!command) std::abort();  // the harness's own command lines all parse

  const wire::TableLayout layout = layoutOf((flags >> 2) & 3, input.record());
  const uint32_t rowSize = layout.rowSize();
  std::string answer = agf::testing::framed(wire::encodeLayout(layout));
  for (int frames = 0; frames < kMaxFrames && !input.done(); ++frames) {
    std::string payload;
    switch (input.byte() % 7) {
      case 0:
        payload = rowsFrame(input, rowSize);
        break;
      case 1:
        payload = wire::encodeLost(word(input));
        break;
      case 2: {
        const uint8_t bits = input.byte();
        wire::ReflexResult outcome;
        outcome.row = static_cast<int32_t>(word(input));
        outcome.ran = (bits & 1) != 0;
        outcome.outcome.hasResult = (bits & 2) != 0;
        outcome.outcome.rc = static_cast<int8_t>(bits);
        outcome.outcome.result = static_cast<int64_t>(bits) << 40;
        outcome.outcome.message = text(input.record());
        outcome.error = text(input.record());
        payload = wire::encodeReflex(outcome);
        break;
      }
      case 3: {
        const uint8_t status = input.byte();
        payload = wire::encodeEnd(status % 5, text(input.record()));
        break;
      }
      case 4: {
        const bool bad = (input.byte() & 1) != 0;
        const std::string message = text(input.record());
        payload = bad ? wire::encodeBadRequest(message) : wire::encodeError(message);
        break;
      }
      case 5:
        payload = wire::encodeLayout(layoutOf(2, input.record()));
        break;
      default:
        payload = text(input.record());
        break;
    }
    answer += agf::testing::framed(payload);
  }

  agf::testing::AnsweringPeer agent(answer);
  agf::Client client(agent.connector());
  std::ostringstream out, err;
  const int status = agf::runAgfctl(*command, client, out, err);
  if (status < 0 || status > 3 || (status != 0 && err.str().empty())) std::abort();
  // --count: the watch ends once the rows printed (unless an action's
  // outcomes count instead), the outcomes and the rows dropped reach it; no
  // line that counts comes after that.
  if ((flags & 1) != 0 && count != 0) {
    std::istringstream lines(out.str());
    uint64_t counted = 0;
    for (std::string printed; std::getline(lines, printed);) {
      const bool outcome = printed.rfind("{\"action_row\":", 0) == 0;
      const bool dropped = printed.rfind(kDropped, 0) == 0;
      if (!dropped && !outcome && (flags & 2) != 0) continue;
      if (counted >= count) std::abort();
      counted += dropped ? std::stoull(printed.substr(std::strlen(kDropped))) : 1;
    }
  }
  return 0;
}
