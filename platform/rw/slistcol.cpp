/*
 * Passes additions on to the linked list and hands the caller's pointer back.
 */
#include "rw/slistcol.h"

RWCollectable* RWSlistCollectables::insert(RWCollectable* object) {
  list_.append(object);
  return object;
}

RWCollectable* RWSlistCollectables::prepend(RWCollectable* object) {
  list_.prepend(object);
  return object;
}

RWCollectable* RWSlistCollectables::insertAt(size_t i, RWCollectable* object) {
  list_.insertAt(i, object);
  return object;
}

void RWSlistCollectables::apply(void (*fn)(RWCollectable*, void*), void* data) {
  // The next link is read after fn returns, so fn must not remove the element it is given.
  for (auto* link = list_.firstLink(); link != list_.tailLink(); link = link->next()) fn(link->info(), data);
}
