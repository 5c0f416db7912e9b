#pragma once
// The checker's part for relationships: no enforced relationship is broken (each child
// row names a parent row or holds nulls in all the relationship's columns), and each
// enforced relationship has the foreign-key indexes of its two sides, naming each other.
#include "jet/write/checker.h"
#include "jet/write/session.h"

namespace jet::write {

void CheckRelationships(Session& session, CheckReport& report);

}  // namespace jet::write
