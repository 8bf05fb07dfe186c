// Connections and queues alive now. Registered errors keep pointers to them and
// may be discarded after they are gone; the error links act only on live ones.
#pragma once

namespace zvx {

void TrackLiveObject(const void* object);
void UntrackLiveObject(const void* object);
bool IsLiveObject(const void* object);

}  // namespace zvx
