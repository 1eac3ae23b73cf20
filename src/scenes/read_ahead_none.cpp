// A build without threads parses each scene as it is loaded: nothing is read ahead.
#include "scenes/read_ahead.h"

namespace tb {

struct ReadAhead::Worker {};

ReadAhead::ReadAhead(World&) {}
ReadAhead::~ReadAhead() = default;
void ReadAhead::start(std::vector<std::string>, const std::map<std::string, SceneData>&) {}
void ReadAhead::takeUp(const std::string&, std::map<std::string, SceneData>&) {}

}  // namespace tb
