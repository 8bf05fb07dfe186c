// The client side of the framework socket: what agfctl (and a test) asks of
// a running agent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "agf/large_block.h"
#include "agf/wire.h"

namespace agf {

// The rows of one sample as the agent sent them, one after the other in one
// block, read there straight from the connection.
class RowBlock : public wire::RowSink {
 public:
  size_t rowSize() const { return rowSize_; }
  size_t count() const { return count_; }
  const char* data() const { return block_.data(); }
  const char* row(size_t index) const { return block_.data() + index * rowSize_; }
  void clear();

  char* room(size_t bytes) override;
  // Takes the rows put into the room last: false when their size differs from the rows held.
  bool add(uint32_t rowSize, uint32_t count);

 private:
  LargeBlock block_;
  size_t rowSize_ = 0;
  size_t count_ = 0;
};

class Client {
 public:
  // Opens a connection to the agent: its descriptor, or -1 with the reason.
  using Connector = std::function<int(std::string& error)>;

  // Connects to the agent behind the framework socket at socketPath (connectToAgent).
  explicit Client(std::string socketPath);
  explicit Client(Connector connect);

  // Every call opens its own connection; false with the reason in error.
  bool list(std::vector<wire::TableLayout>& tables, std::string& error);
  bool sample(const wire::Query& query, wire::TableLayout& layout, std::vector<std::string>& rows,
              std::string& error);
  // The same, with the rows kept in one block as they arrived: decoded once, copied nowhere.
  // A sample cut at the agent's sample bound ends false with cut() true: the
  // rows it kept are there, and error says how many were kept and refused.
  // An answer that is not one layout, rows as long as it needs and an end is
  // malformed (false).
  bool sample(const wire::Query& query, wire::TableLayout& layout, RowBlock& rows, std::string& error);
  // Calls onLayout once, then onRow for every row as it arrives, onLost
  // when the framework had to drop rows and onReflex for every outcome of the
  // situation's action (query.action), until one of them returns false or
  // the framework ends the request (true), or the connection fails or the
  // answer is malformed (false): a second layout is.
  bool watch(const wire::Query& query, const std::function<void(const wire::TableLayout&)>& onLayout,
             const std::function<bool(const char* row)>& onRow, const std::function<bool(uint32_t)>& onLost,
             const std::function<bool(const wire::ReflexResult&)>& onReflex, std::string& error);
  bool action(const std::string& node, const std::string& command, wire::ActionResult& result, std::string& error);
  // To the subnodes named; none: no destination node.
  bool action(const std::vector<std::string>& nodes, const std::string& command, wire::ActionResult& result,
              std::string& error);
  bool shutdown(int code, std::string& error);
  // Has the framework take the table's history sample now; rows: how many it wrote.
  bool history(const std::string& table, uint64_t& rows, std::string& error);
  // What the agent gave the framework's registration calls.
  bool info(wire::AgentInfo& info, std::string& error);

  // After a sample or watch that ended false: whether the agent refused the
  // query as not fitting the table (a column, a value: the requester's
  // arguments), and whether the sample was cut at the agent's sample bound.
  bool refusedAsBadRequest() const { return badRequest_; }
  bool cut() const { return cut_; }

 private:
  int send(const wire::Request& request, std::string& error);
  // The frames of a sample or watch: a layout, then rows, until the end. With
  // a block the rows go there (and onRow is not called).
  bool stream(const wire::Request& request, const std::function<void(const wire::TableLayout&)>& onLayout,
              const std::function<bool(const char* row)>& onRow, const std::function<bool(uint32_t)>& onLost,
              const std::function<bool(const wire::ReflexResult&)>& onReflex, std::string& error,
              RowBlock* block = nullptr);
  Connector connect_;
  bool badRequest_ = false;
  bool cut_ = false;
};

}  // namespace agf
