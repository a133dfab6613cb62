// Small records of the event server's commands: chat messages, forwarding
// counters, contest statistics and the simple API settings.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/codec.h"

namespace omnix::model {

// One chat message. Its one-letter keys are also its XML element names.
struct ChatMessage {
  int64_t ID = 0;        // message number (key "i")
  std::string UserName;  // who wrote it (key "u")
  std::string Date;      // when it was written, as text (key "d")
  std::string Message;   // the message (key "m")

  static constexpr auto JsonFields() {
    using T = ChatMessage;
    return std::tuple{json::Field("i", &T::ID), json::Field("u", &T::UserName),
                      json::Field("d", &T::Date), json::Field("m", &T::Message)};
  }
};

// Traffic of the forwarding connection.
struct ForwardingInfo {
  int64_t BytesSent = 0;      // bytes sent
  int64_t BytesReceived = 0;  // bytes received

  static constexpr auto JsonFields() {
    using T = ForwardingInfo;
    return std::tuple{json::Field("BytesSent", &T::BytesSent),
                      json::Field("BytesReceived", &T::BytesReceived)};
  }
};

// Participants of a contest with a time in one result.
struct ContestStatisticsResult {
  int64_t ID = 0;          // result ID
  int64_t Male = 0;        // men with a time in it
  int64_t Female = 0;      // women with a time in it
  bool IsFormula = false;  // the result is computed by a formula (key "isFormula")

  static constexpr auto JsonFields() {
    using T = ContestStatisticsResult;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Male", &T::Male),
                      json::Field("Female", &T::Female), json::Field("isFormula", &T::IsFormula)};
  }
};

// Participant counts of a contest.
struct ContestStatistics {
  int64_t ID = 0;                                // contest ID
  std::string Name;                              // contest name
  int64_t Male = 0;                              // men
  int64_t Female = 0;                            // women
  int64_t Adults = 0;                            // adults
  int64_t Children = 0;                          // children
  double MeanAge = 0;                            // mean age, years
  int64_t Finished = 0;                          // participants who finished
  std::vector<ContestStatisticsResult> Results;  // per result

  static constexpr auto JsonFields() {
    using T = ContestStatistics;
    return std::tuple{json::Field("ID", &T::ID),           json::Field("Name", &T::Name),
                      json::Field("Male", &T::Male),       json::Field("Female", &T::Female),
                      json::Field("Adults", &T::Adults),   json::Field("Children", &T::Children),
                      json::Field("MeanAge", &T::MeanAge), json::Field("Finished", &T::Finished),
                      json::Field("Results", &T::Results)};
  }
};

// One entry of the event's simple API settings.
struct SimpleAPIItem {
  bool Disabled = false;  // switched off
  std::string Key;        // the access key
  std::string URL;        // what the key opens
  std::string Label;      // label

  static constexpr auto JsonFields() {
    using T = SimpleAPIItem;
    return std::tuple{json::Field("Disabled", &T::Disabled), json::Field("Key", &T::Key),
                      json::Field("URL", &T::URL), json::Field("Label", &T::Label)};
  }
};

}  // namespace omnix::model
