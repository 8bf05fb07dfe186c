/*
 * Builds the default message structures, each from a zeroed local on which only the identifier,
 * the version and the fields with a nonzero default are then set.
 */
#include "vx/vxc.h"

#include <algorithm>
#include <cstring>

namespace {

// Pads with blanks and adds no terminator: "ABC" in an eight-byte field is followed by five
// blanks. Longer text is cut to the field's size.
template <size_t N>
void fill(char (&field)[N], const char* text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

VXMD makeMD() {
  VXMD md{};
  std::memcpy(md.StrucId, "MD  ", 4);
  md.Version = VXMD_VERSION_1;
  md.MsgType = VXMT_DATAGRAM;
  md.Expiry = VXEI_UNLIMITED;
  md.Encoding = VXENC_NATIVE;
  fill(md.Format, VXFMT_NONE);
  md.Priority = VXPRI_PRIORITY_AS_Q_DEF;
  md.Persistence = VXPER_PERSISTENCE_AS_Q_DEF;
  md.MsgSeqNumber = 1;
  md.OriginalLength = VXOL_UNDEFINED;
  return md;
}

VXMDE makeMDE() {
  VXMDE mde{};
  std::memcpy(mde.StrucId, "MDE ", 4);
  mde.Version = 2;
  mde.StrucLength = sizeof(VXMDE);
  mde.Encoding = VXENC_NATIVE;
  fill(mde.Format, VXFMT_NONE);
  mde.MsgSeqNumber = 1;
  mde.OriginalLength = VXOL_UNDEFINED;
  return mde;
}

VXGMO makeGMO() {
  VXGMO gmo{};
  std::memcpy(gmo.StrucId, "GMO ", 4);
  gmo.Version = 1;
  gmo.MatchOptions = VXMO_MATCH_MSG_ID | VXMO_MATCH_CORREL_ID;
  // Zeroing left null bytes here, so the blanks have to be set explicitly.
  gmo.GroupStatus = gmo.SegmentStatus = gmo.Segmentation = gmo.Reserved1 = ' ';
  gmo.ReturnedLength = -1;
  return gmo;
}

VXPMO makePMO() {
  VXPMO pmo{};
  std::memcpy(pmo.StrucId, "PMO ", 4);
  pmo.Version = 1;
  pmo.Timeout = -1;
  return pmo;
}

VXOD makeOD() {
  VXOD od{};
  std::memcpy(od.StrucId, "OD  ", 4);
  od.Version = 1;
  od.ObjectType = VXOT_Q;
  // Copies the five characters without a terminator. The bytes after them stay zero from the
  // initialisation, unlike the blank padding of fill.
  std::memcpy(od.DynamicQName, "AVX.*", 5);
  return od;
}

}  // namespace

const VXMD VXMD_DEFAULT = makeMD();
const VXMDE VXMDE_DEFAULT = makeMDE();
const VXGMO VXGMO_DEFAULT = makeGMO();
const VXPMO VXPMO_DEFAULT = makePMO();
const VXOD VXOD_DEFAULT = makeOD();
