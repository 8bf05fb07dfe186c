// The error objects and the text translation name the middleware wrappers
// (connection, open queue, PCF message), which are built on top of this layer.
// They reach them through these links, which the wrappers install at start-up;
// an unset link does nothing (or yields an empty name / CCSID 0).
#pragma once

namespace zvx {

class VXInterface;
class VXOpenQueue;
class PCFMessage;

struct MiddlewareLinks {
  // The connection's queue-manager name (terminated, at most 48 characters).
  const char* (*managerName)(VXInterface* connection) = nullptr;
  // Clean-up after a failed call; must tolerate being repeated.
  void (*expCleanUp)(VXInterface* connection) = nullptr;
  // Backs out the connection's unit of work.
  void (*backout)(VXInterface* connection) = nullptr;
  // The connection's coded character set identifier.
  long (*ccsid)(VXInterface* connection) = nullptr;
  // The queue's connection, name and its descriptor's dynamic queue name.
  VXInterface* (*queueConnection)(VXOpenQueue* queue) = nullptr;
  const char* (*queueName)(VXOpenQueue* queue) = nullptr;
  const char* (*queueDynamicName)(VXOpenQueue* queue) = nullptr;
  // Sets the completion and reason codes of a PCF reply's header.
  void (*setReplyCodes)(PCFMessage* reply, long completionCode, long reasonCode) = nullptr;
};

void SetMiddlewareLinks(const MiddlewareLinks& links);
const MiddlewareLinks& GetMiddlewareLinks();

}  // namespace zvx
