/*
 * Works off scripted resource requests on one worker thread. submit() queues a request, run()
 * takes the requests in order, and perform() reads the script from the resource name, delivers
 * results and marks the request complete. One mutex guards the queue, the flags and the count, and
 * one condition variable wakes the worker and those who wait for it. The gate opens once and stays
 * open, so after release() later gated requests pass straight through. Free helpers build
 * attribute sets whose text has a chosen length.
 */
#include "zgt/framework/testing/resource_script.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "agf/bss1.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"

namespace zgt::testing {

namespace {

// Empty parts are kept, and an empty text gives one empty part, so the result has at least one
// element and perform() may read words[0] unchecked.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

int textLength(const CMAttributeSet& set) {
  std::vector<char> text(static_cast<size_t>(set.getCharAttributeSize()) + 1, '\0');
  set.getCharAttribute(text.data(), static_cast<int>(text.size()));
  return static_cast<int>(std::strlen(text.data()));
}

CMAttribute* attribute(short key, const std::string& value) {
  auto* made = new CMAttribute(key, 0);
  made->setValue(value.c_str());
  return made;
}

}  // namespace

namespace {

// The length of the value of key 99 whose set's text is size characters.
int valueLengthFor(int size) {
  int valueLength = 1;
  for (int attempt = 0; attempt < 4; ++attempt) {
    CMAttributeSet probe;
    probe.insert(attribute(99, std::string(static_cast<size_t>(valueLength), 'v')));
    const int length = textLength(probe);
    if (length == size) break;
    // Corrects the value by what the text lacks: if a one-character value made a text of 12, size
    // 40 would give 1 + 40 - 12 = 29, which the next round checks. A size too small for any value
    // ends at length 1.
    valueLength = std::max(1, valueLength + size - length);
  }
  return valueLength;
}

CMAttributeSet* attributesOfValueLength(int valueLength) {
  auto* set = new CMAttributeSet;
  std::string value(static_cast<size_t>(valueLength), 'v');
  // The letters run from a to z and start again, so a value of 28 characters ends in "ab".
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
  set->insert(attribute(99, value));
  return set;
}

}  // namespace

CMAttributeSet* attributesOfSize(int size) { return attributesOfValueLength(valueLengthFor(size)); }

FakeConnection::FakeConnection() : thread_(run, this, 0) { thread_.start(nullptr); }

FakeConnection::~FakeConnection() {
  {
    // Set under the mutex, so that a worker about to sleep cannot miss it. The notification
    // reaches the worker both at an empty queue and at the gate, and the members must not go
    // before the thread has ended.
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.waitForThreadToFinish();
}

void FakeConnection::submit(CMAgentResourceRequest& request) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Only the address is queued: the request must stay alive until the worker is through with it.
    queue_.push_back(&request);
  }
  changed_.notify_all();
}

void FakeConnection::release() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    gateOpen_ = true;
    // Nothing waits at an open gate: waitUntilIdle() must wait for a request
    // that was held there even before its thread has woken.
    atGate_ = false;
  }
  changed_.notify_all();
}

int FakeConnection::completed() {
  std::lock_guard<std::mutex> hold(mutex_);
  return completed_;
}

void FakeConnection::waitUntilIdle() {
  std::unique_lock<std::mutex> hold(mutex_);
  // A request queued behind one held at the gate keeps the caller waiting, because the queue is
  // then not empty. A stop ends the wait too.
  changed_.wait(hold, [this] { return (queue_.empty() && (!busy_ || atGate_)) || stopping_; });
}

bool FakeConnection::waitForGate() {
  std::unique_lock<std::mutex> hold(mutex_);
  atGate_ = !gateOpen_;
  // Wakes waitUntilIdle(), which counts a request held here as idle.
  if (atGate_) changed_.notify_all();
  changed_.wait(hold, [this] { return gateOpen_ || stopping_; });
  atGate_ = false;
  return !stopping_;
}

int FakeConnection::run(void* self, CMThread* /*thread*/) {
  auto* connection = static_cast<FakeConnection*>(self);
  for (;;) {
    CMAgentResourceRequest* request = nullptr;
    {
      std::unique_lock<std::mutex> hold(connection->mutex_);
      connection->changed_.wait(hold, [connection] { return connection->stopping_ || !connection->queue_.empty(); });
      // Tested before the queue is touched, so requests still queued at a stop are neither
      // performed nor completed.
      if (connection->stopping_) return 0;
      request = connection->queue_.front();
      connection->queue_.pop_front();
      // Set under the same lock as the removal; otherwise waitUntilIdle() could find the queue
      // empty and nothing busy while a request is in hand.
      connection->busy_ = true;
    }
    // Called without the mutex, which waitForGate() locks itself.
    connection->perform(*request);
    {
      std::lock_guard<std::mutex> hold(connection->mutex_);
      ++connection->completed_;
      connection->busy_ = false;
    }
    connection->changed_.notify_all();
  }
}

void FakeConnection::perform(CMAgentResourceRequest& request) {
  std::string script = request.getResourceName().data();
  // Prefixes are stripped one by one and may be combined: "gate/wait=2/many:3:40" waits for the
  // gate, sleeps two seconds, then delivers three results of 40 characters.
  for (;;) {
    if (script.rfind("gate/", 0) == 0) {
      if (!waitForGate()) return;
      script.erase(0, 5);
    } else if (script.rfind("wait=", 0) == 0 && script.find('/') != std::string::npos) {
      BSS1_Sleep(std::atoi(script.c_str() + 5));
      script.erase(0, script.find('/') + 1);
    } else {
      break;
    }
  }
  const std::vector<std::string> words = split(script, ':');
  // Counts and sizes are held to what a test may want, so that a mutated
  // script cannot exhaust the machine.
  auto number = [&](size_t index) {
    // A missing word, a negative number or text that is no number counts as 0; the upper limit is
    // 1048576.
    return index < words.size() ? std::min(std::max(std::atoi(words[index].c_str()), 0), 1 << 20) : 0;
  };
  // Takes over the set it is given and deletes it once the result is made.
  auto deliver = [&](CMAttributeSet* attributes) {
    request.newResult(*new CMAgentResourceResult(request.getResourceName(), request.getResourceType(), *attributes));
    delete attributes;
  };

  if (words[0] == "many") {
    // Worked out once before the loop, so the probing is not repeated for each result.
    const int valueLength = valueLengthFor(number(2));
    for (int i = 0; i < std::min(number(1), 100000); ++i) deliver(attributesOfValueLength(valueLength));
  } else if (words[0] == "desc") {
    auto* set = new CMAttributeSet;
    auto* description = new CMAttribute(2013, 1);
    // Taken from the script and not from the split words, so that colons in the text survive:
    // "desc:a:b" gives "a:b".
    description->setValue(script.substr(5).c_str());
    set->insert(description);
    set->insert(attribute(99, "x"));
    deliver(set);
  } else if (words[0] == "fail") {
    deliver(attributesOfSize(20));
    request.setReturnCode(number(1));
    request.setReasonCode(number(2));
  } else if (words[0] == "provisional") {
    request.setReturnCode(number(1));
    // The first return code stands while the request is held here. A stop at the gate leaves the
    // request incomplete.
    if (!waitForGate()) return;
    request.setReturnCode(number(2));
    request.setReasonCode(number(3));
  } else if (words[0] == "echo") {
    std::vector<char> input(static_cast<size_t>(request.getInputAttributes().getCharAttributeSize()) + 1, '\0');
    request.getInputAttributes().getCharAttribute(input.data(), static_cast<int>(input.size()));
    auto* set = new CMAttributeSet;
    set->insert(attribute(1, std::to_string(static_cast<int>(request.getKind()))));
    set->insert(attribute(2, request.getQualifier().data()));
    set->insert(attribute(3, request.getUserId().data()));
    set->insert(attribute(4, request.getResourceName().data()));
    set->insert(attribute(5, std::to_string(request.getResourceType().getType())));
    set->insert(attribute(6, input.data()));
    // Relies on the order of the kinds: those from CreateResource on, except ResourceAction, are
    // updates and answer through their result attributes, replaced under the request's exclusive
    // lock.
    if (request.getKind() >= CMAgentResourceRequest::CreateResource &&
        request.getKind() != CMAgentResourceRequest::ResourceAction) {
      CMSerializedObjectHold hold(request, LockExclusive);
      request.getResultAttributes() = *set;
      delete set;
    } else {
      deliver(set);
    }
  } else if (words[0] == "attrs") {
    if (number(1) > 0) {
      CMAttributeSet* set = attributesOfSize(number(1));
      CMSerializedObjectHold hold(request, LockExclusive);
      request.getResultAttributes() = *set;
      delete set;
    }
  }
  // Comes last, so that results and codes are in place when the request becomes complete. An
  // unknown script word gets here with no result.
  request.setRequestComplete();
}

}  // namespace zgt::testing
