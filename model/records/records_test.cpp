#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "model/records/definitions.h"
#include "model/records/history.h"
#include "model/records/participant.h"
#include "model/records/raw_data.h"
#include "model/records/server_info.h"
#include "model/records/times.h"
#include "model/records/user_rights.h"

namespace omnix::model {
namespace {

template <class T>
std::string MustMarshal(const T& v) {
  auto [s, err] = json::Marshal(v);
  EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
  return s;
}

// One record type with its JSON when every member is set and when none is.
struct RecordCase {
  std::string name;
  std::string full;   // every member set, as written
  std::string empty;  // a default record, as written
  // Reads a text into a default record and writes it again.
  std::function<std::string(std::string_view)> reWrite;
  // Writes a default record.
  std::function<std::string()> writeEmpty;
};

template <class T>
RecordCase Case(std::string name, std::string full, std::string empty) {
  return RecordCase{std::move(name), std::move(full), std::move(empty),
                    [](std::string_view text) {
                      T v;
                      const errors::Error err = json::Unmarshal(text, v);
                      EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
                      return MustMarshal(v);
                    },
                    [] { return MustMarshal(T{}); }};
}

const std::vector<RecordCase>& Records() {
  static const std::vector<RecordCase> cases = {
      Case<Contest>(
          "Contest",
          R"({"ID":1,"Name":"Marathon","NameShort":"M","Color":"#ff0000","AgeStart":"1950-01-01",)"
          R"("AgeEnd":"2006-12-31","Sex":"MF","Day":2,"StartTime":36000,"Length":42.195,)"
          R"("LengthUnit":"km","TimeFormat":"HH:mm:ss","TimeRounding":3,"StartTransponder":1,)"
          R"("StartResult":1,"TimeDifference":-1.5,"FinishResult":2,"FinishTimeLimit":21600,)"
          R"("Laps":4,"MinResultID":3,"MinLapTime":60.25,"TimingMode":1,)"
          R"("TimingModeFilter":"[Bib]\u003e100","Attributes":"a","OrderPos":1.5,"Sort1":"Time",)"
          R"("Sort2":"Bib","Sort3":"Lastname","Sort4":"Firstname","SortDesc1":true,)"
          R"("SortDesc2":true,"SortDesc3":true,"SortDesc4":true,"Inactive":true})",
          R"({"ID":0,"Name":"","NameShort":"","Color":"","AgeStart":"","AgeEnd":"","Sex":"",)"
          R"("Day":0,"StartTime":0,"Length":0,"LengthUnit":"","TimeFormat":"","TimeRounding":0,)"
          R"("StartTransponder":0,"StartResult":0,"TimeDifference":0,"FinishResult":0,)"
          R"("FinishTimeLimit":0,"Laps":0,"MinResultID":0,"MinLapTime":0,"TimingMode":0,)"
          R"("TimingModeFilter":"","Attributes":"","OrderPos":0,"Sort1":"","Sort2":"","Sort3":"",)"
          R"("Sort4":"","SortDesc1":false,"SortDesc2":false,"SortDesc3":false,"SortDesc4":false,)"
          R"("Inactive":false})"),
      Case<AgeGroup>(
          "AgeGroup",
          R"({"ID":7,"Name":"M40","NameShort":"M4","DateStart":"1975-01-01","DateEnd":"1979-12-31",)"
          R"("AgeFrom":40,"AgeTo":44,"Contest":1,"AGSet":2,"OrderPos":3,"Sex":"M"})",
          R"({"ID":0,"Name":"","NameShort":"","DateStart":"","DateEnd":"","AgeFrom":0,"AgeTo":0,)"
          R"("Contest":0,"AGSet":0,"OrderPos":0,"Sex":""})"),
      Case<BibRange>(
          "BibRange",
          R"({"ID":1,"BibStart":100,"BibEnd":199,"Contest":2,"TimeDifference":30,)"
          R"("FinishTimeLimit":7200.5,"Comment":"wave \u0026 co","Filter":"[Sex]=\"F\"",)"
          R"("Disabled":true})",
          R"({"ID":0,"BibStart":0,"BibEnd":0,"Contest":0,"TimeDifference":0,"FinishTimeLimit":0,)"
          R"("Comment":"","Filter":"","Disabled":false})"),
      Case<CustomField>(
          "CustomField",
          R"({"ID":5,"Name":"Shirt","AltName":"TShirt","Group":"Extras","Type":1,"Enabled":true,)"
          R"("Mandatory":true,"Config":"S,M,L","Default":"M","Placeholder":"size",)"
          R"("Label":"Shirt size","OrderPos":2,"MinLen":1,"MaxLen":3})",
          R"({"ID":0,"Name":"","AltName":"","Group":"","Type":0,"Enabled":false,"Mandatory":false,)"
          R"("Config":"","Default":"","Placeholder":"","Label":"","OrderPos":0,"MinLen":0,)"
          R"("MaxLen":0})"),
      Case<Result>(
          "Result",
          R"({"ID":10,"Name":"Finish","Formula":"[T2]-[T1]","TimeFormat":"h:mm:ss",)"
          R"("Location":"Finish line","TimeRounding":2,"Group":"Times"})",
          R"({"ID":0,"Name":"","Formula":"","TimeFormat":"","Location":"","TimeRounding":0,)"
          R"("Group":""})"),
      Case<Ranking>(
          "Ranking",
          R"({"ID":1,"Name":"Overall","Group":["[Contest]","[Sex]"],"Sort":["[Time]"],)"
          R"("SortDesc":[false,true],"UseTies":true,"ContestSort":true,"Filter":"[Status]=0",)"
          R"("GroupName":"Sex"})",
          R"({"ID":0,"Name":"","Group":null,"Sort":null,"SortDesc":null,"UseTies":false,)"
          R"("ContestSort":false,"Filter":"","GroupName":""})"),
      Case<Split>(
          "Split",
          R"({"ID":3,"Contest":1,"Name":"10k","TimingPoint":"TP10","Backup":"TP10B",)"
          R"("BackupOffset":0.5,"TypeOfSport":1,"Distance":10000,"DistanceUnit":"m",)"
          R"("DistanceFrom":0,"TimeMin":1800,"TimeMax":7200,"Color":"blue","OrderPos":2,)"
          R"("SplitType":9,"SectorFrom":1,"SectorTo":2,"SpeedOrPace":"pace","TimeMode":-3,)"
          R"("Label":"10 km","SectorFrom2":3,"SectorTo2":4})",
          R"({"ID":0,"Contest":0,"Name":"","TimingPoint":"","Backup":"","BackupOffset":0,)"
          R"("TypeOfSport":0,"Distance":0,"DistanceUnit":"","DistanceFrom":0,"TimeMin":0,)"
          R"("TimeMax":0,"Color":"","OrderPos":0,"SplitType":0,"SectorFrom":0,"SectorTo":0,)"
          R"("SpeedOrPace":"","TimeMode":0,"Label":"","SectorFrom2":0,"SectorTo2":0})"),
      Case<TeamScore>(
          "TeamScore",
          R"({"ID":1,"ResultID1":10,"ResultID2":11,"ResultID3":12,"ResultID4":13,"ResultMode1":1,)"
          R"("ResultMode2":2,"ResultMode3":3,"ResultMode4":4,"SortDesc1":true,"SortDesc2":true,)"
          R"("SortDesc3":true,"RealTime":true,"MinTotal":3,"MaxTotal":5,"MinFemale":1,)"
          R"("MaxFemale":2,"MaxTeams":50,"Filter":"[Club]\u003c\u003e\"\"","TimeFormat":"hh:mm:ss",)"
          R"("LapTimes":1,"LapTimesLemans":true,"LapTimesZeroStart":true,"Name":"Clubs",)"
          R"("LapModeLocation":"Finish","TeamSort":"Sum","Assigning1":"[Club]",)"
          R"("Grouping1":"[Contest]","Assigning2":"a2","Grouping2":"g2","Assigning3":"a3",)"
          R"("Grouping3":"g3","Assigning4":"a4","Grouping4":"g4","UseTies":true,)"
          R"("LapTimesSubtractT0":true,"LapTimesCountLemansAsLap":true,)"
          R"("LapTimesPenaltyTimeResult":20,"LapTimesPenaltyLapsResult":21,)"
          R"("LapTimesMinLapTime":45.5,"LapTimesIgnoreBefore":10,"LapTimesIgnoreAfter":86400})",
          R"({"ID":0,"ResultID1":0,"ResultID2":0,"ResultID3":0,"ResultID4":0,"ResultMode1":0,)"
          R"("ResultMode2":0,"ResultMode3":0,"ResultMode4":0,"SortDesc1":false,"SortDesc2":false,)"
          R"("SortDesc3":false,"RealTime":false,"MinTotal":0,"MaxTotal":0,"MinFemale":0,)"
          R"("MaxFemale":0,"MaxTeams":0,"Filter":"","TimeFormat":"","LapTimes":0,)"
          R"("LapTimesLemans":false,"LapTimesZeroStart":false,"Name":"","LapModeLocation":"",)"
          R"("TeamSort":"","Assigning1":"","Grouping1":"","Assigning2":"","Grouping2":"",)"
          R"("Assigning3":"","Grouping3":"","Assigning4":"","Grouping4":"","UseTies":false,)"
          R"("LapTimesSubtractT0":false,"LapTimesCountLemansAsLap":false,)"
          R"("LapTimesPenaltyTimeResult":0,"LapTimesPenaltyLapsResult":0,"LapTimesMinLapTime":0,)"
          R"("LapTimesIgnoreBefore":0,"LapTimesIgnoreAfter":0})"),
      Case<TimingPoint>(
          "TimingPoint",
          R"({"Name":"Finish","Type":1,"DDT":30,"IgnoreIfTimeIn":12,"IgnoreBefore":3600,)"
          R"("IgnoreAfter":50000.0001,"SubtractT0":1,"IgnorePS":2,"Position":"47.1,8.2",)"
          R"("OrderPos":4,"Color":"red"})",
          R"({"Name":"","Type":0,"DDT":0,"IgnoreIfTimeIn":0,"IgnoreBefore":0,"IgnoreAfter":0,)"
          R"("SubtractT0":0,"IgnorePS":0,"Position":"","OrderPos":0,"Color":""})"),
      Case<TimingPointRule>(
          "TimingPointRule",
          R"({"ID":2,"DecoderID":"D-0001","DecoderName":"Box 1","LoopID":255,"ChannelID":3,)"
          R"("OrderID":99,"MinTime":0.1,"MaxTime":99999,"OrderPos":1,"TimingPoint":"Finish"})",
          R"({"ID":0,"DecoderID":"","DecoderName":"","LoopID":0,"ChannelID":0,"OrderID":0,)"
          R"("MinTime":0,"MaxTime":0,"OrderPos":0,"TimingPoint":""})"),
      Case<RawDataRule>(
          "RawDataRule",
          R"({"ID":1,"ResultID":10,"ContestID":2,"Mode":6,"N":2,"Min":3,"MinOffset":-10,"Max":4,)"
          R"("MaxOffset":10,"Ref":5,"RefOffset":1.25})",
          R"({"ID":0,"ResultID":0,"ContestID":0,"Mode":0,"N":0,"Min":0,"MinOffset":0,"Max":0,)"
          R"("MaxOffset":0,"Ref":0,"RefOffset":0})"),
      Case<EntryFee>(
          "EntryFee",
          R"({"ID":1,"Name":"Early bird","Contest":1,"DateStart":"1900-01-01",)"
          R"("DateEnd":"2010-12-31","RegStart":"2024-01-01","RegEnd":"2024-03-31","Field":"Club",)"
          R"("Operator":"\u003c\u003e","Value":"none","Fee":35.5,"ShowAsBasicFee":true,)"
          R"("IsMultiplicator":true,"Multiplication":"[Laps]","Category":"Fees","Tax":19,)"
          R"("OrderPos":2})",
          R"({"ID":0,"Name":"","Contest":0,"DateStart":"","DateEnd":"","RegStart":"","RegEnd":"",)"
          R"("Field":"","Operator":"","Value":"","Fee":0,"ShowAsBasicFee":false,)"
          R"("IsMultiplicator":false,"Multiplication":"","Category":"","Tax":0,"OrderPos":0})"),
      Case<Voucher>(
          "Voucher",
          R"({"ID":4,"Code":"SPRING","Type":1,"Amount":10,"Tax":7.7,"Contests":[1,2],)"
          R"("Category":"Promo","ValidUntil":"2024-12-31T23:59:59+01:00",)"
          R"("ValidFrom":"2024-01-01 08:00:00","Reusable":1,"UseCounter":17,"Remark":"x",)"
          R"("OrderPos":0.25})",
          R"({"ID":0,"Code":"","Type":0,"Amount":0,"Tax":0,"Contests":null,"Category":"",)"
          R"("ValidUntil":"","ValidFrom":"","Reusable":0,"UseCounter":0,"Remark":"","OrderPos":0})"),
      Case<Exporter>(
          "Exporter",
          R"({"ID":1,"Name":"Speaker","Filter":"[Bib]\u003e0","TriggerTimingPoint":"Finish",)"
          R"("TriggerSplit":"10k","TriggerResultID":3,"DestinationType":"TCP",)"
          R"("Destination":"127.0.0.1:4000","Data":"[Bib];[Time]","MTB":1,"MQL":100,)"
          R"("ProcessingDelay":5,"LineEnding":"\r\n","StartPaused":true,"IgnoreBefore":60,)"
          R"("IgnoreAfter":3600,"Encoding":"utf-8","ConnectMsg":"hello","OrderPos":2})",
          R"({"ID":0,"Name":"","Filter":"","TriggerTimingPoint":"","TriggerSplit":"",)"
          R"("TriggerResultID":0,"DestinationType":"","Destination":"","Data":"","MTB":0,"MQL":0,)"
          R"("ProcessingDelay":0,"LineEnding":"","StartPaused":false,"IgnoreBefore":0,)"
          R"("IgnoreAfter":0,"Encoding":"","ConnectMsg":"","OrderPos":0})"),
      Case<WebHook>(
          "WebHook",
          R"({"ID":1,"Disabled":true,"Name":"Notify","Type":2,)"
          R"("URL":"https://example.org/hook?a=1\u0026b=2","Fields":["Bib","Lastname"],)"
          R"("Filter":"1","OrderPos":3})",
          R"({"ID":0,"Disabled":false,"Name":"","Type":0,"URL":"","Fields":null,"Filter":"",)"
          R"("OrderPos":0})"),
      Case<WebHookMessage>(
          "WebHookMessage",
          R"({"EventID":"ABC123","WebHookID":1,"TimeStamp":"2024-05-01T10:00:00.5Z",)"
          R"("Values":{"Bib":12,"Born":"1980-02-03","Empty":null,"Name":"Ann","OK":true}})",
          R"({"EventID":"","WebHookID":0,"TimeStamp":"0001-01-01T00:00:00Z","Values":null})"),
      Case<UserDefinedField>("UserDefinedField",
                             R"({"Name":"Age2","Expression":"[Age]*2","Note":"n","Group":"g"})",
                             R"({"Name":"","Expression":"","Note":"","Group":""})"),
      Case<TableValue>(
          "TableValue",
          R"({"ID":1,"Index1":"a","Index2":"b","Index3":"c","Index4":"d","Value":"v"})",
          R"({"ID":0,"Index1":"","Index2":"","Index3":"","Index4":"","Value":""})"),
      Case<Overwrite>("Overwrite", R"({"ID":1,"PID":2,"ResultID":3,"Value":3723.4})",
                      R"({"ID":0,"PID":0,"ResultID":0,"Value":0})"),
      Case<Version>("Version",
                    R"({"major":2,"minor":5,"revision":117,"tag":"beta","hash":"9fceb02"})",
                    R"({"major":0,"minor":0,"revision":0,"tag":"","hash":""})"),
      Case<Participant>(
          "Participant",
          R"({"ID":1,"Bib":101,"ForeignKey":"FK1","Transponder1":"AB123","Transponder2":"AB124",)"
          R"("RegNo":"R-1","Title":"Dr.","Lastname":"Müller","Firstname":"Anna","Sex":"f",)"
          R"("DateOfBirth":"1980-02-29","Street":"Main St 1","ZIP":"8000","City":"Zürich",)"
          R"("State2":"ZH","Country":"CH","Nation":"SUI","AgeGroup1":7,"AgeGroup2":8,"AgeGroup3":9,)"
          R"("Club":"Runners \u0026 Co","Contest":1,"Status":2,"Booleans":5,"PaidEntryFee":49.9,)"
          R"("Phone":"+41 1","CellPhone":"+41 2","SendSMS":1,"Email":"anna@example.org",)"
          R"("AccountNo":"1","BranchNo":"2","Bankname":"Bank","AccountOwner":"Anna","IBAN":"CH93",)"
          R"("BIC":"ABCD","SEPAMandate":"M1","Comment":"\u003cb\u003ehi\u003c/b\u003e",)"
          R"("Created":"2024-05-01 10:00:00","Modified":"2024-05-02T08:30:00Z",)"
          R"("Uploaded":"2024-05-03","CreatedBy":"admin","ForeignID":77,"OPJSON":"{\"a\":1}",)"
          R"("License":"L1","GroupRegPos":2,"GroupID":1,"Password":"secret","Voucher":"SPRING",)"
          R"("Language":"de"})",
          R"({"ID":0,"Bib":0,"ForeignKey":"","Transponder1":"","Transponder2":"","RegNo":"",)"
          R"("Title":"","Lastname":"","Firstname":"","Sex":"","DateOfBirth":"","Street":"",)"
          R"("ZIP":"","City":"","State2":"","Country":"","Nation":"","AgeGroup1":0,"AgeGroup2":0,)"
          R"("AgeGroup3":0,"Club":"","Contest":0,"Status":0,"Booleans":0,"PaidEntryFee":0,)"
          R"("Phone":"","CellPhone":"","SendSMS":0,"Email":"","AccountNo":"","BranchNo":"",)"
          R"("Bankname":"","AccountOwner":"","IBAN":"","BIC":"","SEPAMandate":"","Comment":"",)"
          R"("Created":"","Modified":"","Uploaded":"","CreatedBy":"","ForeignID":0,"OPJSON":"",)"
          R"("License":"","GroupRegPos":0,"GroupID":0,"Password":"","Voucher":"","Language":""})"),
      Case<ParticipantNewResponse>("ParticipantNewResponse", R"({"ID":12,"Bib":13})",
                                   R"({"ID":0,"Bib":0})"),
      Case<ImportResult>("ImportResult", R"({"Added":2,"Updated":1,"PIDs":[4,5,6]})",
                         R"({"Added":0,"Updated":0,"PIDs":null})"),
      Case<Time>("Time",
                 R"({"PID":1,"Result":2,"DecimalTime":3723.4567,"TimeText":"1:02:03.4",)"
                 R"("InfoText":"manual"})",
                 R"({"PID":0,"Result":0,"DecimalTime":0,"TimeText":"","InfoText":""})"),
      Case<TimesAddResponseItem>(
          "TimesAddResponseItem",
          R"({"Status":1,"Time":12.5,"ResultID":2,"ResultName":"Finish","RawDataID":99,)"
          R"("TimingPoint":"TP","Fields":{"Bib":5,"Lastname":"X"}})",
          R"({"Status":0,"Time":0,"ResultID":0,"ResultName":"","RawDataID":0,"TimingPoint":"",)"
          R"("Fields":null})"),
      Case<PassingPosition>(
          "PassingPosition",
          R"({"Latitude":47.376887,"Longitude":-8.541694,"Altitude":408.5,"Flag":"G"})",
          R"({"Latitude":0,"Longitude":0,"Altitude":0,"Flag":""})"),
      Case<Passing>(
          "Passing",
          R"({"Vodiruvizad":"ABCDEFG","Position":{"Latitude":1.5,"Longitude":2.5,"Altitude":3,)"
          R"("Flag":"F"},"Hits":12,"RSSI":-70,"Battery":3.05,"Temperature":21,"WUC":1234,)"
          R"("LoopID":1,"Channel":2,"InternalData":"x\u003cy","StatusFlags":3,"DeviceID":"D1",)"
          R"("DeviceName":"Box","OrderID":42,"Port":3601,"IsMarker":true,"FileNo":2,"PassingNo":17,)"
          R"("Customer":9,"Received":"2024-05-01T10:00:01.123456789+02:00",)"
          R"("UTCTime":"2024-05-01T08:00:00.123Z"})",
          R"({"Vodiruvizad":"","Position":{"Latitude":0,"Longitude":0,"Altitude":0,"Flag":""},)"
          R"("Hits":0,"RSSI":0,"Battery":0,"Temperature":0,"WUC":0,"LoopID":0,"Channel":0,)"
          R"("InternalData":"","StatusFlags":0,"DeviceID":"","DeviceName":"","OrderID":0,"Port":0,)"
          R"("IsMarker":false,"FileNo":0,"PassingNo":0,"Customer":0,)"
          R"("Received":"0001-01-01T00:00:00Z","UTCTime":"0001-01-01T00:00:00Z"})"),
      Case<PassingToProcess>(
          "PassingToProcess",
          R"({"Bib":5,"TimingPoint":"Finish","ResultID":0,"Time":3600.5,"InfoText":"i",)"
          R"("Passing":{"Vodiruvizad":"ABCDEFG","Position":{"Latitude":1.5,"Longitude":2.5,)"
          R"("Altitude":3,"Flag":"F"},"Hits":12,"RSSI":-70,"Battery":3.05,"Temperature":21,)"
          R"("WUC":1234,"LoopID":1,"Channel":2,"InternalData":"x\u003cy","StatusFlags":3,)"
          R"("DeviceID":"D1","DeviceName":"Box","OrderID":42,"Port":3601,"IsMarker":true,)"
          R"("FileNo":2,"PassingNo":17,"Customer":9,)"
          R"("Received":"2024-05-01T10:00:01.123456789+02:00",)"
          R"("UTCTime":"2024-05-01T08:00:00.123Z"}})",
          R"({"Bib":0,"TimingPoint":"","ResultID":0,"Time":0,"InfoText":"",)"
          R"("Passing":{"Vodiruvizad":"","Position":{"Latitude":0,"Longitude":0,"Altitude":0,)"
          R"("Flag":""},"Hits":0,"RSSI":0,"Battery":0,"Temperature":0,"WUC":0,"LoopID":0,)"
          R"("Channel":0,"InternalData":"","StatusFlags":0,"DeviceID":"","DeviceName":"",)"
          R"("OrderID":0,"Port":0,"IsMarker":false,"FileNo":0,"PassingNo":0,"Customer":0,)"
          R"("Received":"0001-01-01T00:00:00Z","UTCTime":"0001-01-01T00:00:00Z"}})"),
      Case<RawData>(
          "RawData",
          R"({"ID":1,"PID":2,"TimingPoint":"Finish","Result":3,"Time":3600.5,"Invalid":true,)"
          R"("Passing":{"Vodiruvizad":"ABCDEFG","Position":{"Latitude":1.5,"Longitude":2.5,)"
          R"("Altitude":3,"Flag":"F"},"Hits":12,"RSSI":-70,"Battery":3.05,"Temperature":21,)"
          R"("WUC":1234,"LoopID":1,"Channel":2,"InternalData":"x\u003cy","StatusFlags":3,)"
          R"("DeviceID":"D1","DeviceName":"Box","OrderID":42,"Port":3601,"IsMarker":true,)"
          R"("FileNo":2,"PassingNo":17,"Customer":9,)"
          R"("Received":"2024-05-01T10:00:01.123456789+02:00",)"
          R"("UTCTime":"2024-05-01T08:00:00.123Z"}})",
          R"({"ID":0,"PID":0,"TimingPoint":"","Result":0,"Time":0,"Invalid":false,)"
          R"("Passing":{"Vodiruvizad":"","Position":{"Latitude":0,"Longitude":0,"Altitude":0,)"
          R"("Flag":""},"Hits":0,"RSSI":0,"Battery":0,"Temperature":0,"WUC":0,"LoopID":0,)"
          R"("Channel":0,"InternalData":"","StatusFlags":0,"DeviceID":"","DeviceName":"",)"
          R"("OrderID":0,"Port":0,"IsMarker":false,"FileNo":0,"PassingNo":0,"Customer":0,)"
          R"("Received":"0001-01-01T00:00:00Z","UTCTime":"0001-01-01T00:00:00Z"}})"),
      Case<RawDataReduced>(
          "RawDataReduced",
          R"({"TimingPoint":"Finish","PID":2,"Time":1.5,"Invalid":true,"OrderID":4,"Result":3,)"
          R"("IsMarker":true,"RSSI":-60})",
          R"({"TimingPoint":"","PID":0,"Time":0,"Invalid":false,"OrderID":0,"Result":0,)"
          R"("IsMarker":false,"RSSI":0})"),
      Case<RawDataWithAdditionalFields>(
          "RawDataWithAdditionalFields",
          R"({"ID":1,"PID":2,"TimingPoint":"Finish","Result":3,"Time":3600.5,"Invalid":true,)"
          R"("Passing":{"Vodiruvizad":"ABCDEFG","Position":{"Latitude":1.5,"Longitude":2.5,)"
          R"("Altitude":3,"Flag":"F"},"Hits":12,"RSSI":-70,"Battery":3.05,"Temperature":21,)"
          R"("WUC":1234,"LoopID":1,"Channel":2,"InternalData":"x\u003cy","StatusFlags":3,)"
          R"("DeviceID":"D1","DeviceName":"Box","OrderID":42,"Port":3601,"IsMarker":true,)"
          R"("FileNo":2,"PassingNo":17,"Customer":9,)"
          R"("Received":"2024-05-01T10:00:01.123456789+02:00",)"
          R"("UTCTime":"2024-05-01T08:00:00.123Z"},"Bib":8,"Fields":{"City":"Bern","Contest":1}})",
          R"({"ID":0,"PID":0,"TimingPoint":"","Result":0,"Time":0,"Invalid":false,)"
          R"("Passing":{"Vodiruvizad":"","Position":{"Latitude":0,"Longitude":0,"Altitude":0,)"
          R"("Flag":""},"Hits":0,"RSSI":0,"Battery":0,"Temperature":0,"WUC":0,"LoopID":0,)"
          R"("Channel":0,"InternalData":"","StatusFlags":0,"DeviceID":"","DeviceName":"",)"
          R"("OrderID":0,"Port":0,"IsMarker":false,"FileNo":0,"PassingNo":0,"Customer":0,)"
          R"("Received":"0001-01-01T00:00:00Z","UTCTime":"0001-01-01T00:00:00Z"},"Bib":0})"),
      Case<RawDataFilter>(
          "RawDataFilter",
          R"({"ID":[1,2],"MinID":1,"MaxID":100,"TimingPoint":["A","B"],"MinTime":12.5,)"
          R"("MaxTime":99.9,"Result":[3],"DeviceID":["D1"],"DeviceName":["Box"],)"
          R"("Vodiruvizad":["ABC"],"OrderID":[7],"Hits":[1,2],"RSSI":[-50],"LoopID":"AQI=",)"
          R"("Channel":"/w==","Battery":[3.1,2.95],"Port":[3601],"StatusFlags":[0,1],"FileNo":[1],)"
          R"("PassingNo":[2],"IsMarker":[true,false]})",
          R"({})"),
      Case<RawDataDistinctValues>(
          "RawDataDistinctValues",
          R"({"DecoderID":["D1","D2"],"OrderID":[1,2],"BatteryVoltage":[3.05,2.9],"Hits":[1],)"
          R"("RSSI":[-40,-80]})",
          R"({"DecoderID":null,"OrderID":null,"BatteryVoltage":null,"Hits":null,"RSSI":null})"),
      Case<ChipFileEntry>("ChipFileEntry", R"({"Vodiruvizad":"ABC","Identification":"101"})",
                          R"({"Vodiruvizad":"","Identification":""})"),
      Case<GroupTime>("GroupTime",
                      R"({"ID":"Wave \u003cA\u003e","Time":36000,"Item":{"Sex":"F"},"Count":120})",
                      R"({"ID":null,"Time":0,"Count":0})"),
      Case<GroupTimes>("GroupTimes",
                       R"({"Mode":"waves","WaveField":"Contest","Items":[{"ID":1,"Time":36000,)"
                       R"("Count":10},{"ID":"B","Time":36300.5,"Item":2.50,"Count":0}]})",
                       R"({"Mode":"","WaveField":"","Items":null})"),
      Case<HistoryEntry>(
          "HistoryEntry",
          R"({"ID":1,"Bib":2,"PartID":3,"DateTime":"2024-05-01T10:00:00+02:00",)"
          R"("FieldName":"Lastname","OldValue":"Meier","NewValue":1.5,"User":"admin",)"
          R"("Application":"Desk 1"})",
          R"({"ID":0,"Bib":0,"PartID":0,"DateTime":"0001-01-01T00:00:00Z","FieldName":"",)"
          R"("OldValue":null,"NewValue":null,"User":"","Application":""})"),
      Case<HistoryCount>("HistoryCount", R"({"PID":1,"Count":4})", R"({"PID":0,"Count":0})"),
      Case<HistoryParticipantFilter>("HistoryParticipantFilter",
                                     R"({"ID":[1],"Contest":[2,3],"Expression":"[Bib]\u003e0"})",
                                     R"({"ID":null,"Contest":null,"Expression":""})"),
      Case<HistoryFilter>(
          "HistoryFilter",
          R"({"ID":[1,2],"Field":["Lastname"],"OldValue":["a"],"NewValue":["b"],)"
          R"("Application":["Desk"],"User":["admin"],"From":"2024-05-01",)"
          R"("To":"2024-05-02T00:00:00+02:00","Participant":{"ID":[1],"Contest":[2,3],)"
          R"("Expression":"[Bib]\u003e0"}})",
          R"({"ID":null,"Field":null,"OldValue":null,"NewValue":null,"Application":null,)"
          R"("User":null,"From":"","To":"","Participant":{"ID":null,"Contest":null,)"
          R"("Expression":""}})"),
      Case<ChatMessage>("ChatMessage",
                        R"({"i":3,"u":"Ann","d":"2024-05-01 10:00","m":"hi \u003c3"})",
                        R"({"i":0,"u":"","d":"","m":""})"),
      Case<ForwardingInfo>("ForwardingInfo", R"({"BytesSent":1024,"BytesReceived":2048})",
                           R"({"BytesSent":0,"BytesReceived":0})"),
      Case<ContestStatisticsResult>("ContestStatisticsResult",
                                    R"({"ID":1,"Male":10,"Female":12,"isFormula":true})",
                                    R"({"ID":0,"Male":0,"Female":0,"isFormula":false})"),
      Case<ContestStatistics>(
          "ContestStatistics",
          R"({"ID":1,"Name":"10k","Male":100,"Female":120,"Adults":200,"Children":20,)"
          R"("MeanAge":38.25,"Finished":210,"Results":[{"ID":1,"Male":10,"Female":12,)"
          R"("isFormula":true},{"ID":2,"Male":0,"Female":0,"isFormula":false}]})",
          R"({"ID":0,"Name":"","Male":0,"Female":0,"Adults":0,"Children":0,"MeanAge":0,)"
          R"("Finished":0,"Results":null})"),
      Case<SimpleAPIItem>("SimpleAPIItem",
                          R"({"Disabled":true,"Key":"k3y","URL":"/api?x=1\u0026y=2","Label":"L"})",
                          R"({"Disabled":false,"Key":"","URL":"","Label":""})"),

  };
  return cases;
}

// Every record writes its keys in member order, leaves out only the empty
// OmitEmpty members, and reads back what it wrote.
TEST(RecordsTest, JsonForms) {
  for (const RecordCase& c : Records()) {
    EXPECT_EQ(c.writeEmpty(), c.empty) << c.name;
    EXPECT_EQ(c.reWrite(c.full), c.full) << c.name;
    EXPECT_EQ(c.reWrite(c.empty), c.empty) << c.name;
  }
}

// Keys are matched without regard to case: a text written with every key in
// lower (or upper) case reads as the original.
TEST(RecordsTest, KeysReadWithoutRegardToCase) {
  auto recase = [](const std::string& text, int (*to)(int)) {
    // Only keys change: a key is a quoted text followed by a colon.
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] != '"') continue;
      size_t j = i + 1;
      while (j < out.size() && out[j] != '"') j += out[j] == '\\' ? 2 : 1;
      if (j + 1 < out.size() && out[j + 1] == ':') {
        for (size_t k = i + 1; k < j; ++k) out[k] = static_cast<char>(to(out[k]));
      }
      i = j;
    }
    return out;
  };
  // Records whose texts hold map keys or kept JSON: those keys are data.
  const std::set<std::string> dataKeys = {"WebHookMessage", "TimesAddResponseItem",
                                          "RawDataWithAdditionalFields", "GroupTime"};
  for (const RecordCase& c : Records()) {
    if (dataKeys.contains(c.name)) continue;
    EXPECT_EQ(c.reWrite(recase(c.full, ::tolower)), c.full) << c.name;
    EXPECT_EQ(c.reWrite(recase(c.full, ::toupper)), c.full) << c.name;
  }
}

TEST(RecordsTest, RankingWithoutGroups) {
  Ranking r;
  r.Sort = {"[Time]"};
  const std::string text = MustMarshal(r);
  EXPECT_NE(text.find(R"("Group":null,"Sort":["[Time]"],"SortDesc":null)"), std::string::npos)
      << text;
  Ranking back;
  back.Group = {"old"};
  ASSERT_EQ(json::Unmarshal(text, back), nullptr);
  EXPECT_TRUE(back.Group.empty());
  EXPECT_EQ(back.Sort, std::vector<std::string>{"[Time]"});
}

TEST(RecordsTest, CustomFieldTypeKey) {
  CustomField f;
  f.FieldType = CustomFieldTypeEmail;
  EXPECT_NE(MustMarshal(f).find(R"("Group":"","Type":8,"Enabled")"), std::string::npos);
  for (const char* text : {R"({"Type":3})", R"({"type":3})", R"({"TYPE":3})"}) {
    CustomField back;
    ASSERT_EQ(json::Unmarshal(text, back), nullptr);
    EXPECT_EQ(back.FieldType, CustomFieldTypeInteger) << text;
  }
  // The member's own name is no key.
  CustomField back;
  ASSERT_EQ(json::Unmarshal(R"({"FieldType":3})", back), nullptr);
  EXPECT_EQ(back.FieldType, CustomFieldTypeText);
}

TEST(RecordsTest, RawDataFilterLeavesOutEmptyConditions) {
  RawDataFilter f;
  EXPECT_EQ(MustMarshal(f), "{}");
  f.MinTime = decimal::Decimal(125000);
  EXPECT_EQ(MustMarshal(f), R"({"MinTime":12.5})");

  RawDataFilter loops;
  loops.LoopID = {1, 2};
  EXPECT_EQ(MustMarshal(loops), R"({"LoopID":"AQI="})");
  // Reading takes the Base64 text or an array of numbers.
  for (const char* text : {R"({"LoopID":"AQI="})", R"({"LoopID":[1,2]})"}) {
    RawDataFilter back;
    ASSERT_EQ(json::Unmarshal(text, back), nullptr);
    EXPECT_EQ(back.LoopID, (std::vector<uint8_t>{1, 2})) << text;
  }
  RawDataFilter bad;
  const errors::Error err = json::Unmarshal(R"({"LoopID":[1,256]})", bad);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "json: cannot unmarshal number 256 into field LoopID of type uint8");
}

TEST(RecordsTest, RawDataWithAdditionalFields) {
  RawDataWithAdditionalFields r;
  r.ID = 5;
  r.TimingPoint = "Finish";
  r.Bib = 12;
  const std::string text = MustMarshal(r);
  EXPECT_EQ(text.rfind(R"({"ID":5,"PID":0,"TimingPoint":"Finish",)", 0), 0u) << text;
  EXPECT_NE(text.find(R"(,"Bib":12})"), std::string::npos) << text;  // no Fields key
  EXPECT_EQ(text.find("Fields"), std::string::npos) << text;

  r.Fields = {{"Lastname", variant::RString("Doe")}};
  EXPECT_NE(MustMarshal(r).find(R"(,"Bib":12,"Fields":{"Lastname":"Doe"}})"), std::string::npos);

  RawDataWithAdditionalFields back;
  ASSERT_EQ(json::Unmarshal(R"({"pid":3,"bib":4,"passing":{"wuc":9},"fields":{"Age":30}})", back),
            nullptr);
  EXPECT_EQ(back.PID, 3);
  EXPECT_EQ(back.Bib, 4);
  EXPECT_EQ(back.Passing.WakeupCounter, 9);
  EXPECT_EQ(back.Fields.GetItem("age").value.getType(), variant::TypeRFloat);
}

TEST(RecordsTest, ChatMessageKeys) {
  ChatMessage m{7, "Ann", "2024-05-01", "a<b"};
  EXPECT_EQ(MustMarshal(m), R"({"i":7,"u":"Ann","d":"2024-05-01","m":"a\u003cb"})");
  ChatMessage back;
  ASSERT_EQ(json::Unmarshal(R"({"ID":1,"UserName":"x","I":8})", back), nullptr);
  EXPECT_EQ(back.ID, 8);
  EXPECT_EQ(back.UserName, "");
}

TEST(RecordsTest, GroupTimeKeepsItsValues) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"ID":1.50,"Time":60,"Count":2})", R"({"ID":1.50,"Time":60,"Count":2})"},
      {R"({"ID":"007","Time":0,"Item":null,"Count":0})", R"({"ID":"007","Time":0,"Count":0})"},
      {R"({"ID":{"a":[1]},"Item":"F"})", R"({"ID":{"a":[1]},"Time":0,"Item":"F","Count":0})"},
      {R"({"Count":1})", R"({"ID":null,"Time":0,"Count":1})"},
  };
  for (const Case& c : cases) {
    GroupTime g;
    ASSERT_EQ(json::Unmarshal(c.in, g), nullptr) << c.in;
    EXPECT_EQ(MustMarshal(g), c.out) << c.in;
  }
  // Keys made by the server.
  GroupTime g;
  g.ID = json::RawJSON::From(int64_t{3}).value;
  g.Item = json::RawJSON::From(std::string("<M>")).value;
  EXPECT_EQ(MustMarshal(g), R"({"ID":3,"Time":0,"Item":"\u003cM\u003e","Count":0})");
}

TEST(RecordsTest, ValueTypesInRecords) {
  // Decimals are read from their digits, also from a quoted number; dates and
  // date-times in their own forms; a Variant by the shape of its value.
  Participant p;
  ASSERT_EQ(
      json::Unmarshal(R"({"PaidEntryFee":"922337203685477.5807","DateOfBirth":"1980-02-29",)"
                      R"("Created":"2024-05-01T10:00:00+02:00","Modified":"","Uploaded":null})",
                      p),
      nullptr);
  EXPECT_EQ(p.PaidEntryFee.raw, INT64_MAX);
  EXPECT_EQ(p.DateOfBirth.String(), "1980-02-29");
  EXPECT_TRUE(p.Created.HasZone());
  EXPECT_EQ(p.Created.ToString(), "2024-05-01T10:00:00+02:00");
  EXPECT_TRUE(p.Modified.IsZero());

  HistoryEntry h;
  ASSERT_EQ(json::Unmarshal(R"({"OldValue":"2024-05-01","NewValue":true})", h), nullptr);
  EXPECT_EQ(h.OldValue.getType(), variant::TypeRDate);
  EXPECT_EQ(h.NewValue.getType(), variant::TypeRBool);
  ASSERT_EQ(json::Unmarshal(R"({"OldValue":[1],"NewValue":null})", h), nullptr);
  EXPECT_TRUE(h.OldValue.IsEmpty());
  EXPECT_TRUE(h.NewValue.IsEmpty());

  // Faults of the value types' own readers come through.
  struct Fault {
    std::string text;
    std::string err;
  };
  const Fault faults[] = {
      {R"({"PaidEntryFee":1.2.3})", ""},  // not JSON
      {R"({"PaidEntryFee":"1.2.3"})", "not a valid number"},
      {R"({"PaidEntryFee":1e3})", ""},
      {R"({"Created":"2024-05-01T10:00:00.5Z"})", "date time format not supported"},
      {R"({"DateOfBirth":"2024-5-1"})", ""},
  };
  for (const Fault& f : faults) {
    Participant q;
    q.Bib = 1;
    const errors::Error err = json::Unmarshal(f.text, q);
    ASSERT_NE(err, nullptr) << f.text;
    if (!f.err.empty()) {
      EXPECT_EQ(err->Error(), f.err) << f.text;
    }
  }

  // A float without JSON form makes the whole record fail.
  SaveValueArrayItem s;
  s.Value = variant::RFloat(std::numeric_limits<double>::infinity());
  EXPECT_NE(json::Marshal(s).err, nullptr);
  // An instant outside the years RFC 3339 can show fails as well.
  HistoryEntry far;
  far.DateTime = date::MakeTime(10000, 1, 1, 0, 0, 0, 0, date::Location::UTC());
  EXPECT_NE(json::Marshal(far).err, nullptr);
}

TEST(RecordsTest, VersionAndLists) {
  Version v{2, 5, 117, "", "abc"};
  EXPECT_EQ(MustMarshal(v), R"({"major":2,"minor":5,"revision":117,"tag":"","hash":"abc"})");

  std::vector<Contest> contests(2);
  contests[1].ID = 2;
  auto [text, err] = json::Marshal(contests);
  ASSERT_EQ(err, nullptr);
  std::vector<Contest> back;
  ASSERT_EQ(json::Unmarshal(text, back), nullptr);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].ID, 2);

  // A voucher's type is an unsigned 8-bit number.
  Voucher voucher;
  const errors::Error verr = json::Unmarshal(R"({"Type":256,"Code":"X"})", voucher);
  ASSERT_NE(verr, nullptr);
  EXPECT_EQ(verr->Error(), "json: cannot unmarshal number 256 into field Type of type uint8");
  EXPECT_EQ(voucher.Code, "X");
}

}  // namespace
}  // namespace omnix::model
