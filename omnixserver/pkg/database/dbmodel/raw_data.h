// The filter of the raw-data operations of the event file (table rawdata).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"
#include "omnixserver/pkg/database/dbmodel/options.h"

namespace omnix::dbmodel {

// A column of rawdata to sort by: code n names the n-th column of the table.
enum RawDataSortOrder : int64_t {
  RawDataSortOrderID = 1,
  RawDataSortOrderTimingPoint = 2,
  RawDataSortOrderPID = 3,
  RawDataSortOrderTime = 4,
  RawDataSortOrderDeviceID = 5,
  RawDataSortOrderDeviceName = 6,
  RawDataSortOrderHits = 7,
  RawDataSortOrderRSSI = 8,
  RawDataSortOrderLoopID = 9,
  RawDataSortOrderChannelID = 10,
  RawDataSortOrderOrderID = 11,
  RawDataSortOrderWakeupCounter = 12,
  RawDataSortOrderBattery = 13,
  RawDataSortOrderTemperature = 14,
  RawDataSortOrderStatusFlags = 15,
  RawDataSortOrderResult = 16,
  RawDataSortOrderInvalid = 17,
  RawDataSortOrderTransponder = 18,
  RawDataSortOrderLatitude = 19,
  RawDataSortOrderLongitude = 20,
  RawDataSortOrderPort = 21,
  RawDataSortIsMarker = 22,
  RawDataSortFileNo = 23,
  RawDataSortPassingNo = 24,
  RawDataSortCustomer = 25,
  RawDataSortReceived = 26,
  RawDataSortUTCTime = 27,
};

// A condition on the status bits of a detection; several are joined by OR.
enum RawDataStatusFlagFilter : int64_t {
  Store = 1,   // bit 6 set
  NoAck = 2,   // any of bits 3 to 5 set
  ChBusy = 3,  // any of bits 0 to 2 set
};

// Each list applies with its flag and keeps rows whose column of the same
// name is in the list; the bounds are inclusive.
struct RawDataOptions {
  std::vector<std::string> DeviceID;                 // decoder IDs
  std::vector<std::string> DeviceName;               // decoder names
  std::vector<std::string> Vodiruvizad;              // transponder codes
  std::vector<std::string> TimingPoint;              // timing point names
  std::vector<int64_t> Result;                       // result IDs
  std::vector<int64_t> ID;                           // detection IDs
  std::vector<int64_t> PID;                          // participant record IDs
  std::vector<int64_t> OrderID;                      // order IDs
  std::vector<int64_t> Hits;                         // hit counts
  std::vector<int64_t> RSSI;                         // signal strengths
  std::vector<uint8_t> LoopID;                       // loop IDs
  std::vector<uint8_t> ChannelID;                    // channel IDs
  std::vector<decimal::Decimal> Battery;             // battery voltages
  std::vector<int64_t> Port;                         // decoder ports
  std::vector<RawDataStatusFlagFilter> StatusFlags;  // status conditions, any of them
  std::vector<int64_t> FileNo;                       // file numbers
  std::vector<int64_t> PassingNo;                    // passing numbers
  bool IsMarker = false;                             // value IsMarker must have
  bool Invalid = false;                              // value Invalid must have
  decimal::Decimal MinTime;                          // lower bound of Time
  decimal::Decimal MaxTime;                          // upper bound of Time
  int64_t MinID = 0;                                 // lower bound of ID
  int64_t MaxID = 0;                                 // upper bound of ID
  uint64_t LimitStart = 0;                           // rows skipped
  uint64_t LimitOffset = 0;                          // maximum number of rows
  RawDataSortOrder SortOrder{};                      // sort column (with SortOrderFilter)
  bool SortDirectionReverse = false;                 // sort descending

  bool MinTimeFilter = false;      // Time >= MinTime
  bool MaxTimeFilter = false;      // Time <= MaxTime
  bool MinIDFilter = false;        // ID >= MinID
  bool MaxIDFilter = false;        // ID <= MaxID
  bool ResultFilter = false;       // Result in the list
  bool DeviceIDFilter = false;     // DeviceID in the list
  bool DeviceNameFilter = false;   // DeviceName in the list
  bool TransponderFilter = false;  // Vodiruvizad in the list
  bool PIDFilter = false;          // PID in the list
  bool IDFilter = false;           // ID in the list
  bool TimingPointFilter = false;  // TimingPoint in the list
  bool OrderIDFilter = false;      // OrderID in the list
  bool HitsFilter = false;         // Hits in the list
  bool RSSIFilter = false;         // RSSI in the list
  bool LoopIDFilter = false;       // LoopID in the list
  bool ChannelIDFilter = false;    // ChannelID in the list
  bool BatteryFilter = false;      // Battery in the list
  bool PortFilter = false;         // Port in the list
  bool StatusFlagsFilter = false;  // any of the StatusFlags conditions holds
  bool FileNoFilter = false;       // FileNo in the list
  bool PassingNoFilter = false;    // PassingNo in the list
  bool IsMarkerFilter = false;     // IsMarker equals the flag IsMarker
  bool InvalidFilter = false;      // Invalid equals the flag Invalid
  bool ReceivedSetFilter = false;  // Received is later than the zero instant
  bool LimitFilter = false;        // LimitStart and LimitOffset apply
  bool SortOrderFilter = false;    // sorted by SortOrder, then by ID
};

using RawDataOption = Option<RawDataOptions>;

}  // namespace omnix::dbmodel
