// Reading and setting the attributes of queues, the queue manager and the other
// definitions by parameter identifier: the queue API's own fields where there is one,
// the stored administrative attributes otherwise, the catalogue's default last.
#pragma once

#include <string>

#include "vx/qm/catalog.h"
#include "vx/qm/objects.h"
#include "vx/qm/pcf.h"

namespace vx::qm {

Layout queueLayout(VXLONG queueType);

// The parameter for one catalogue entry, of the entry's type and length.
pcf::Parameter fromSpec(const AttrSpec& attr, const AttrMap& stored);
pcf::Parameter queueValue(const Queue& q, const AttrSpec& attr);
pcf::Parameter qmgrValue(const QMgrAttributes& qmgr, const AttrSpec& attr);

// The values an integer attribute may take; false when any value will do.
bool valueRange(VXLONG id, VXLONG& low, VXLONG& high);

// Sets one attribute; false when the parameter's type does not fit the attribute, or
// an integer lies outside the attribute's range.
bool setQueueValue(Queue& q, const AttrSpec& attr, const pcf::Parameter& p);
bool setQMgrValue(QMgrAttributes& qmgr, const AttrSpec& attr, const pcf::Parameter& p);
bool setStoredValue(AttrMap& stored, const AttrSpec& attr, const pcf::Parameter& p);

// A trailing "*" makes a generic name: every name that begins with what precedes it.
bool nameMatches(const std::string& pattern, const std::string& name);

}  // namespace vx::qm
