#include "devices/devices/activebox/activebox.h"

namespace omnix::activebox {

std::string Beacon::DeviceName() const { return "A" + std::to_string(ID); }

std::vector<std::string> Beacon::LoopStatusMsgs() const {
  std::vector<std::string> msgs;
  if (LoopStatus & LoopStatusFault) msgs.emplace_back("Loop fault");
  if (LoopStatus & LoopStatusLimit) msgs.emplace_back("Loop limit");
  if (LoopStatus & LoopStatusOverVoltage) msgs.emplace_back("Loop overvoltage error");
  return msgs;
}

}  // namespace omnix::activebox
