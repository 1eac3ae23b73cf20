#pragma once
// Rate: the store page, behind the parental gate when that setting is on. The menu and the
// ending both call this from their Rate operation.
namespace tb {
class Script;
void requestRate(Script& from);
}  // namespace tb
