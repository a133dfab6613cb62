// The file, settings, history and information routes of the real program
// over the job protocol, on an event file prepared beforehand.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "lib/helpers/general/general.h"
#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Answer;
using testclient::Client;
using testclient::FileBytes;
using testclient::Job;
using testclient::Program;
using testclient::URI;

const std::string kKey = "route-test-key";

// Contests 1 and 2; bib 1 in contest 1 whose last name changed twice (two
// history entries), bib 2 in contest 2.
void PrepareEvent(const std::string& path) {
  sqlite::SQLite maker;
  maker.filename = path;
  ASSERT_EQ(maker.Create(), nullptr);
  auto [e, err] = engine::NewOmnixFile(
      path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  for (int64_t id : {1, 2}) {
    model::Contest c;
    c.ID = id;
    c.Name = "C" + std::to_string(id);
    ASSERT_EQ(e->Contests->InsertChange(0, c).err, nullptr);
  }
  job::OmnixJob jb;
  jb.UserNameForHistory = "tester";
  jb.ConnectionName = "prep";
  for (int64_t bib : {1, 2}) {
    auto [pid, aerr] = e->Participants->Add(bib, bib, "test");
    ASSERT_EQ(aerr, nullptr);
    if (bib != 1) continue;
    for (const char* name : {"Alpha", "Beta"}) {
      participants::FieldChanges ch{{participant::FldLastName, variant::RString(name)}};
      ASSERT_EQ(e->Participants->UpdateParticipant(pid, ch, false, false, jb), nullptr);
    }
  }
}

class FileRoutesTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override { PrepareEvent(path); }
  std::vector<std::string> ExtraFlags() const override { return {"-crmSystemAPIKey=" + kKey}; }
  // A request with the key in the Authorization header, just after the
  // request line; without auth a plain request.
  Answer Call(const std::string& uri, const std::string& body = "", const std::string& auth = "") {
    if (auth.empty()) return RouteTest::Call(uri, body);
    Job j{21, 1, ++id_, {uri}, body, ""};
    std::string frame = j.Frame();
    frame.insert(frame.find("\r\n") + 2, "Authorization:" + auth + "\r\n");
    client_->SendRaw(frame);
    return client_->Read();
  }
};

TEST_F(FileRoutesTest, CountersClocksAndVersion) {
  Answer ids = Call("file/modjobids");
  ASSERT_EQ(ids.result, 2) << ids.data;
  EXPECT_TRUE(std::regex_match(ids.data, std::regex(R"(\d+;\d+)"))) << ids.data;
  Answer id = Call("file/modjobid");
  ASSERT_EQ(id.result, 2);
  EXPECT_EQ(id.data, ids.data.substr(0, ids.data.find(';')));

  Answer t = Call("file/servertime");
  ASSERT_EQ(t.result, 2);
  EXPECT_TRUE(std::regex_match(t.data, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d)")))
      << t.data;

  Answer rescore = Call("file/rescore");
  EXPECT_EQ(rescore.result, 0) << rescore.data;
  EXPECT_EQ(Call("file/modjobid").data, std::to_string(std::stoll(id.data) + 1));

  EXPECT_EQ(Call("file/decodertime").data, "");
  EXPECT_EQ(Call(URI("file/setdecodertime", {{"time", "1:00:00,5"}})).result, 0);
  Answer dt = Call("file/decodertime");
  ASSERT_EQ(dt.result, 2);
  EXPECT_TRUE(dt.data.starts_with("3600.5")) << dt.data;

  Answer v = Call("file/omnixversion");
  ASSERT_EQ(v.result, 1);
  EXPECT_NE(v.data.find("\"major\""), std::string::npos) << v.data;

  Answer info = Call("file/info");
  ASSERT_EQ(info.result, 1);
  EXPECT_TRUE(std::regex_match(
      info.data,
      std::regex(R"(\{"ID":".*","FileName":"race\.omnix","FilePath":".*","Participants":2\})")))
      << info.data;
  Answer ti = Call("file/timeinfo");
  ASSERT_EQ(ti.result, 1) << ti.data;
  EXPECT_NE(ti.data.find("\"EventDay\":0"), std::string::npos) << ti.data;
}

TEST_F(FileRoutesTest, MultiRequestAndRights) {
  Answer bad = Call("file/multirequest", R"({"a":1})");
  EXPECT_EQ(bad.result, -400);
  EXPECT_EQ(bad.data, R"({"error":"could not unmarshall JSON"})");

  Call(URI("settings/savesetting", {{"name", "List_One"}, {"value", "1"}}));
  Answer m = Call("file/multirequest", R"(["Contests","snp:List_","whatever"])");
  ASSERT_EQ(m.result, 1) << m.data;
  EXPECT_NE(m.data.find("\"Contests\":[{"), std::string::npos) << m.data;
  EXPECT_NE(m.data.find(R"("list_":["One"])"), std::string::npos) << m.data;
  EXPECT_NE(m.data.find(R"("whatever":null)"), std::string::npos) << m.data;

  // Rights are not for every client: only with the server's key, which
  // travels in the Authorization header.
  Answer refused = Call("file/rights");
  EXPECT_EQ(refused.result, -401) << refused.data;
  EXPECT_EQ(Call("file/rights", "", "Bearer wrong").result, -401);
  Answer rights = Call("file/rights", "", "Bearer " + kKey);
  ASSERT_EQ(rights.result, 1) << rights.data;
  EXPECT_EQ(rights.data, R"({"*":["*"]})");
}

TEST_F(FileRoutesTest, SettingsWithBodiesAndEncodings) {
  struct Case {
    std::string route, value, body, binary, want;
  };
  const std::vector<Case> cases = {
      {"settings/savesetting", "AB", "CD", "", "ABCD"},
      {"settings/savesetting", "AB", "C\xe9", "1", "C\xc3\xa9"},
      {"settings/savesettingbinary", "AB", "C\xe9", "", "ABC\xc3\xa9"},
      {"settings/savesetting", "\xc3\xa9t\xc3\xa9", "", "", "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route + " " + c.want);
    std::vector<std::pair<std::string, std::string>> q = {{"name", "Note"}, {"value", c.value}};
    if (!c.binary.empty()) q.push_back({"binary", c.binary});
    Answer saved = Call(URI(c.route, q), c.body);
    ASSERT_EQ(saved.result, 0) << saved.data;
    Answer got = Call(URI("settings/getsetting", {{"name", "note"}}));
    ASSERT_EQ(got.result, 2);
    EXPECT_EQ(got.data, c.want);
  }
  // The last value holds two e with acute accent: one byte each in
  // Windows-1252.
  Answer bin = Call(URI("settings/getsettingbinary", {{"name", "Note"}}));
  ASSERT_EQ(bin.result, 2);
  EXPECT_EQ(bin.data, "\xe9t\xe9");

  // Saving the value the setting holds raises no counter.
  std::string before = Call("file/modjobid").data;
  ASSERT_EQ(
      Call(URI("settings/savesetting", {{"name", "Note"}, {"value", "\xc3\xa9t\xc3\xa9"}})).result,
      0);
  EXPECT_EQ(Call("file/modjobid").data, before);

  // A name that is no UTF-8 is refused before anything is read.
  Answer badName = Call("settings/getsetting?name=%FF");
  EXPECT_EQ(badName.result, -400);
  EXPECT_NE(badName.data.find("is not a valid utf8 string"), std::string::npos) << badName.data;
  EXPECT_EQ(Call("settings/savesetting?name=a%FF&value=1").result, -400);

  Answer many = Call(URI("settings/getsettings", {{"names", "Note,,Missing"}}));
  ASSERT_EQ(many.result, 1);
  EXPECT_EQ(many.data, "{\"Note\":\"\xc3\xa9t\xc3\xa9\",\"Missing\":\"\"}");
  Answer perContest = Call(URI("settings/getsettings", {{"name", "X"}, {"mode", "contest"}}));
  EXPECT_EQ(perContest.data, R"({"X/1":"","X/2":""})");

  EXPECT_EQ(Call("settings/savesettings", "{").data, R"({"error":"invalid parameters"})");
  EXPECT_EQ(Call("settings/savesettings", R"([{"Name":"N","Value":3}])").result, 0);
  EXPECT_EQ(Call(URI("settings/getsetting", {{"name", "N"}})).data, "3");
  EXPECT_EQ(Call("settings/settingnamesbyprefix").data, "null");
  EXPECT_EQ(Call(URI("settings/deletesetting", {{"name", "N"}})).result, 0);
  EXPECT_EQ(Call(URI("settings/getsetting", {{"name", "N"}})).data, "");
}

TEST_F(FileRoutesTest, HistoryForms) {
  Answer all = Call("history/get");
  ASSERT_EQ(all.result, 1) << all.data;
  EXPECT_TRUE(all.data.starts_with("[{\"ID\":")) << all.data;
  for (const char* member :
       {"\"Bib\":1", "\"PartID\":", "\"DateTime\":", "\"FieldName\":\"LASTNAME\"",
        "\"OldValue\":\"Alpha\"", "\"NewValue\":\"Beta\"", "\"User\":\"tester\"",
        "\"Application\":\"prep\""}) {
    EXPECT_NE(all.data.find(member), std::string::npos) << member << " in " << all.data;
  }

  Answer compact = Call(URI("history/get", {{"format", "Array"}, {"orderBy", "Timestamp DESC"}}));
  ASSERT_EQ(compact.result, 1) << compact.data;
  EXPECT_TRUE(std::regex_match(
      compact.data,
      std::regex(
          R"re(\[\[1,"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)","LASTNAME","(Alpha|)","(Beta|Alpha)","tester","prep",\d+,\d+\](,\[.*\])?\])re")))
      << compact.data;

  Answer order = Call(URI("history/get", {{"format", "array"}, {"orderBy", "timestamp"}}));
  EXPECT_EQ(order.result, -400);
  EXPECT_EQ(order.data, R"({"error":"invalid order by"})");

  EXPECT_EQ(Call("history/count").data, "2");
  EXPECT_EQ(Call("history/counter").data, "2");
  EXPECT_EQ(Call(URI("history/count", {{"contest", "2"}})).data, "0");
  EXPECT_EQ(Call(URI("history/get", {{"datefrom", "2030-01-02"}, {"dateto", "2030-01-01"}})).data,
            "[]");
  EXPECT_EQ(Call(URI("history/get", {{"datefrom", "yesterday"}})).data,
            R"({"error":"parse datefrom: invalid date format"})");
  EXPECT_EQ(Call(URI("history/count", {{"field", "DecimalTimeX"}})).data,
            R"({"error":"unknown field DecimalTimeX"})");
  Answer ids = Call("history/getids");
  ASSERT_EQ(ids.result, 1);
  EXPECT_TRUE(std::regex_match(ids.data, std::regex(R"(\[\d+,\d+\])"))) << ids.data;

  EXPECT_EQ(Call("history/revert", "[\"a\"]").data, R"({"error":"invalid request body"})");
  EXPECT_EQ(Call("history/revert", "[" + ids.data.substr(1, ids.data.find(',') - 1) + "]").result,
            0);
  EXPECT_EQ(Call("history/count").data, "3");
  EXPECT_EQ(Call("history/delete").result, 0);
  EXPECT_EQ(Call("history/count").data, "0");
}

TEST_F(FileRoutesTest, InformationRoutes) {
  // Cities without a ZIP code: nothing to ask the store.
  Answer cities = Call("information/getcities");
  ASSERT_EQ(cities.result, 1);
  EXPECT_EQ(cities.data, "null");
  Answer zip = Call("information/getzip");
  ASSERT_EQ(zip.result, 2);
  EXPECT_EQ(zip.data, "");
  Answer city = Call(URI("information/getcity", {{"country", "276"}}));
  ASSERT_EQ(city.result, 2);
  EXPECT_EQ(city.data, "");
  EXPECT_EQ(Call("information/frequentnames").data, "[]");

  // Learning a first name changes what every event sees: the key is needed,
  // and a key in the query does not count.
  Answer refused = Call(URI("information/addfirstname", {{"name", "Anna"}, {"sex", "f"}}));
  EXPECT_EQ(refused.result, -401) << refused.data;
  EXPECT_EQ(refused.data, R"({"error":"api key required"})");
  EXPECT_EQ(
      Call(URI("information/addfirstname", {{"name", "Anna"}, {"sex", "f"}, {"key", kKey}})).result,
      -401);
  Answer allowed =
      Call(URI("information/addfirstname", {{"name", "Anna"}, {"sex", "f"}}), "", kKey);
  EXPECT_NE(allowed.result, -401) << allowed.data;
}

}  // namespace
}  // namespace omnix::omnixserver2
