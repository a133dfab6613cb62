// The exporters table of the event file: the definitions of what is sent
// where when data arrives. Its row record, the two conversions and the
// description of its columns; the operations are in exporters_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of exporters in storage form; the fields lie in column order and
// bear the columns' names. The texts are stored byte for byte, line breaks
// and control characters included.
struct exporterSQL {
  int64_t ID = 0;                  // exporter number
  std::string Name;                // name
  std::string Filter;              // formula that selects participants
  std::string TriggerTimingPoint;  // timing point whose detections fire it
  int64_t TriggerResultID = 0;     // result whose times fire it
  std::string TriggerSplit;        // split whose times fire it
  std::string DestinationType;     // kind of destination
  std::string Destination;         // the destination
  std::string Data;                // the data formula or template
  int64_t OrderPos = 0;            // position in lists
  int64_t MTB = 0;                 // least seconds between the starts of two sends
  int64_t MQL = 0;                 // most messages waiting in the queue; 0 for no limit
  int64_t ProcessingDelay = 0;     // delay before a detection is sent
  std::string LineEnding;          // line ending of the messages, as the record holds it
  bool StartPaused = false;        // the exporter starts paused
  int64_t IgnoreBefore = 0;        // detections before this time are ignored, raw decimal s
  int64_t IgnoreAfter = 0;         // detections after this time are ignored, raw decimal s
  std::string Encoding;            // text encoding of the messages
  std::string ConnectMsg;          // sent when the connection opens

  // A new Exporter from the row.
  model::Exporter model() const;
};

// The row of an exporter.
exporterSQL newExporterSQL(const model::Exporter& e);

// The columns in load order.
inline constexpr std::array<Column<exporterSQL>, 19> kExporterColumns = {{
    {"ID", &exporterSQL::ID},
    {"Name", &exporterSQL::Name},
    {"Filter", &exporterSQL::Filter},
    {"TriggerTimingPoint", &exporterSQL::TriggerTimingPoint},
    {"TriggerResultID", &exporterSQL::TriggerResultID},
    {"TriggerSplit", &exporterSQL::TriggerSplit},
    {"DestinationType", &exporterSQL::DestinationType},
    {"Destination", &exporterSQL::Destination},
    {"Data", &exporterSQL::Data},
    {"OrderPos", &exporterSQL::OrderPos},
    {"MTB", &exporterSQL::MTB},
    {"MQL", &exporterSQL::MQL},
    {"ProcessingDelay", &exporterSQL::ProcessingDelay},
    {"LineEnding", &exporterSQL::LineEnding},
    {"StartPaused", &exporterSQL::StartPaused},
    {"IgnoreBefore", &exporterSQL::IgnoreBefore},
    {"IgnoreAfter", &exporterSQL::IgnoreAfter},
    {"Encoding", &exporterSQL::Encoding},
    {"ConnectMsg", &exporterSQL::ConnectMsg},
}};

// The upsert writes OrderPos late, after Encoding, unlike the load.
inline constexpr auto kExporterUpsertColumns =
    UpsertWithMovedColumn(kExporterColumns, "OrderPos", "Encoding");

// Every exporter by position, then by ID.
inline constexpr Table<exporterSQL> kExportersTable{"exporters", kExporterColumns,
                                                    kExporterUpsertColumns, "", "OrderPos, ID"};

}  // namespace omnix::sqlite
