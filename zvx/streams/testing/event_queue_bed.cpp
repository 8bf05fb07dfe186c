/*
 * Runs event-queue tests against one queue manager that outlives the single test. Each
 * EventQueueBed connects to it, publishes its resource and event dispatcher through globals, and
 * empties the queues and clears the test switches so that earlier tests leave no trace. The
 * methods put, browse and purge open the queue for the one call and finish by clearing the shared
 * exception handler, which is where failures show up.
 */
#include "zvx/streams/testing/event_queue_bed.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>

#include "zvx/access/get_manager.h"
#include "zvx/access/manager_summary.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx/runtime/vx_options.h"

namespace zvx::testing {

namespace {

constexpr long kBrowseOpen = VXOO_BROWSE;

vx::test::Installation* startInstallation() {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  auto* installation = new vx::test::Installation();
  installation->run("crtvxm", {kBedQM});
  std::ofstream objects(installation->files(kBedQM).objectsFile, std::ios::app);
  for (const char* name : {kInQueue, kCopyQueue}) objects << "QUEUE\n NAME=" << name << "\n TYPE=1\n";
  // Closing writes the definitions out before strvxm runs; they are added after crtvxm and before
  // the start.
  objects.close();
  const vx::test::RunResult started = installation->run("strvxm", {kBedQM});
  EXPECT_EQ(started.exitCode, 0) << started.output;
  return installation;
}

}  // namespace

vx::test::Installation& SharedInstallation() {
  // Ended by the process's exit handlers, which kill what it started.
  static std::unique_ptr<vx::test::Installation> installation(startInstallation());
  return *installation;
}

EventQueueBed::EventQueueBed() {
  SharedInstallation();
  // Drops an exception left by earlier code, since put and browse judge their own calls by this
  // same handler.
  MAGFExceptionHandler::Get()->Remove();
  connection_ = std::make_unique<VXInterface>(kBedQM);
  resource_ = std::make_unique<AGFVXManagerResource>(kBedQM, "ZVX.TEST.REPLY");
  streams_ = std::make_unique<ZVX_ManagerStreams>();
  resource_->Streams = streams_.get();
  pAGFVXManagerResource = resource_.get();
  events_ = std::make_unique<ZVX_PureEvents>();
  pZVX_PureEvents = events_.get();
  history_.config().EventLogDir = history_.dir();
  ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
  // The summary fields have a fixed width and are blank padded without a NUL: the 7 characters of
  // the name are laid over blanks.
  std::memset(summary.qmname, ' ', sizeof summary.qmname);
  std::memcpy(summary.qmname, kBedQM, std::strlen(kBedQM));
  std::memset(summary.host_name, ' ', sizeof summary.host_name);
  std::memcpy(summary.host_name, "testhost", 8);
  summary.cmdlevel = 0;
  for (const char* queue : {kPerfQueue, kQmgrQueue, kChannelQueue, kLoggerQueue, kInQueue, kCopyQueue}) purge(queue);
  testSwitch({"clear"});
}

EventQueueBed::~EventQueueBed() {
  testSwitch({"clear"});
  // Runs while the connection and the resource still exist. After that each global is cleared
  // before its object goes, and the resource lets go of the streams before they are destroyed; the
  // connection goes last.
  streams_->DeleteConnectionMembers();
  pZVX_PureEvents = nullptr;
  events_.reset();
  resource_->Streams = nullptr;
  pAGFVXManagerResource = nullptr;
  resource_.reset();
  streams_.reset();
  connection_.reset();
  MAGFExceptionHandler::Get()->Remove();
}

int EventQueueBed::testSwitch(const std::vector<std::string>& args) {
  // The manager option comes first: {"clear"} runs vxtestsw -m ZVXEVQM clear.
  std::vector<std::string> all{"-m", kBedQM};
  all.insert(all.end(), args.begin(), args.end());
  return SharedInstallation().run("vxtestsw", all).exitCode;
}

void EventQueueBed::put(const char* queue, PCFMessage& message) {
  VXOpenQueue target(connection_.get(), queue, VXOO_OUTPUT);
  VXPutMessageOptions options(VXPMO_NO_SYNCPOINT, 0);
  target.Put(message, options, nullptr, nullptr, nullptr);
  // A failed put marks the test as failed but does not stop it; the handler is then cleared so
  // that the next call starts clean.
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK()) << "put on " << queue;
  MAGFExceptionHandler::Get()->Remove();
}

std::vector<std::unique_ptr<VXMessage>> EventQueueBed::browse(const char* queue) {
  std::vector<std::unique_ptr<VXMessage>> messages;
  VXOpenQueue source(connection_.get(), queue, kBrowseOpen);
  VXGetMessageOptions options(VXGMO_BROWSE_NEXT | VXGMO_NO_SYNCPOINT, -1);
  for (;;) {
    // Each get needs a message object of its own, because ownership moves into the result.
    auto message = std::make_unique<VXMessage>(4096);
    source.GetAny(options, *message);
    // Any exception ends the loop, including the one raised when no message is left, and it is
    // removed below.
    if (!MAGFExceptionHandler::Get()->IsOK()) break;
    messages.push_back(std::move(message));
  }
  MAGFExceptionHandler::Get()->Remove();
  return messages;
}

void EventQueueBed::purge(const char* queue) {
  VXOpenQueue target(connection_.get(), queue, VXOO_INPUT_SHARED);
  target.PurgeMessages(0);
  MAGFExceptionHandler::Get()->Remove();
}

}  // namespace zvx::testing
