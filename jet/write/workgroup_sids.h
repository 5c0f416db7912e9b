#pragma once
// The accounts of Access's default workgroup as a file names them in MSysObjects.Owner
// and MSysACEs.SID. Every Access-made file spells them with two bytes of its own (they
// differ from file to file in a form no reader documents, the four keeping fixed
// differences: admin = engine ^ 0x0102, users = admin ^ 0x0100, admins = users ^ 0x0005);
// new files take the bytes of Access's own empty file of their format.
#include "jet/value.h"

namespace jet::write {

struct WorkgroupSids {
  Bytes admin;   // the Admin user: owner of what a user creates
  Bytes users;   // the Users group
  Bytes admins;  // the Admins group
  Bytes engine;  // the engine: owner of its own containers and tables
};

inline const WorkgroupSids& WorkgroupSidsOf(bool ace) {
  static const WorkgroupSids jet4{{0xA6, 0x33}, {0xA7, 0x33}, {0xA7, 0x36}, {0xA7, 0x31}};
  static const WorkgroupSids aceSids{{0x43, 0x5B}, {0x42, 0x5B}, {0x42, 0x5E}, {0x42, 0x59}};
  return ace ? aceSids : jet4;
}

}  // namespace jet::write
