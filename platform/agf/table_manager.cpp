// Table managers and their registry.
#include <strings.h>

#include <mutex>

#include "agf/framework_internal.h"
#include "agf/qnagf.h"

namespace agf {
namespace {

// Holds plain pointers and offers no removal, so a registered manager must stay alive for as long
// as lookups can happen.
struct Registry {
  std::mutex mutex;
  std::vector<TableManager*> managers;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

// Letter case is ignored, so "ztsqueue" finds "ZTSQUEUE". At most one manager can match, as
// registerManager refuses a second with an equal name.
TableManager* findManager(const std::string& table) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  for (TableManager* manager : r.managers) {
    if (strcasecmp(manager->TableName(), table.c_str()) == 0) return manager;
  }
  return nullptr;
}

// Returns a copy, so the caller can go through it without holding the registry's mutex.
std::vector<TableManager*> registeredManagers() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  return r.managers;
}

}  // namespace agf

TableManager::TableManager(const char* application, const char* table) : state_(std::make_unique<agf::ManagerState>()) {
  state_->application = application != nullptr ? application : "";
  state_->table = table != nullptr ? table : "";
  state_->list = new QnagfList;
}

// state_ is still valid here, since members are destroyed only after the destructor's body.
TableManager::~TableManager() { delete state_->list; }

void TableManager::Shutdown(unsigned long) {}

namespace agf {
namespace {

int registerManager(TableManager* manager, const char* registration) {
  if (manager == nullptr || manager->State().table.empty()) return AGF_NO_MANAGER;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.mutex);
  for (TableManager* known : r.managers) {
    // The check and the insertion share one hold of the mutex; otherwise two threads could both
    // register the same table.
    if (known == manager || strcasecmp(known->TableName(), manager->TableName()) == 0) return 1;
  }
  // Set only once accepted, so a refused duplicate keeps the registration text it had.
  manager->State().registration = registration;
  r.managers.push_back(manager);
  return 0;
}

}  // namespace
}  // namespace agf

int TableManager::RegisterWithManager(TableManager* manager) {
  return agf::registerManager(manager, "RegisterWithManager");
}

int RemoteManager::RegisterClass(TableManager* manager) { return agf::registerManager(manager, "RegisterClass"); }

void TableManager::lock() { state_->lock.lock(); }
void TableManager::unlock() { state_->lock.unlock(); }
QnagfList& TableManager::List() { return *state_->list; }
const char* TableManager::ApplicationName() const { return state_->application.c_str(); }
const char* TableManager::TableName() const { return state_->table.c_str(); }

QnagfListIter::QnagfListIter(QnagfList& list) : list_(&list), position_(0) {}
QnagfListIter::QnagfListIter(QnagfList* list) : list_(list), position_(0) {}
QnagfListIter::QnagfListIter(TableManager* manager) : list_(manager != nullptr ? &manager->List() : nullptr), position_(0) {}

// The position is an index, so requests appended during a walk are still reached. A null manager
// or list gives an empty walk.
qnagf* QnagfListIter::Next() {
  if (list_ == nullptr || position_ >= list_->requests.size()) return nullptr;
  return list_->requests[position_++];
}
