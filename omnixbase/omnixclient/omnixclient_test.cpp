#include "omnixbase/omnixclient/omnixclient.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "omnixbase/omnixclient/scripted_server_testing.h"
#include "omnixbase/omnixclient/server_testing.h"

namespace omnix::omnixclient {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(OmnixClientTest, OnceMadeAreasAreSharedOthersAreNew) {
  testing::ScriptedServer server([](const testing::Seen& s) {
    if (s.route == "1/22") return testing::Reply{0, "918273"};
    return testing::Reply{1, "[]"};
  });
  auto c = OmnixClient::New();
  ASSERT_EQ(c->Connect("127.0.0.1", server.Port(), 0), nullptr);
  EXPECT_EQ(c->File(), c->File());
  EXPECT_EQ(c->Backup(), c->Backup());
  EXPECT_EQ(c->Forwarding(), c->Forwarding());
  EXPECT_EQ(c->Synchronization(), c->Synchronization());
  EXPECT_EQ(c->GroupTimes(), c->GroupTimes());
  EXPECT_EQ(c->Contests(), c->Contests());
  EXPECT_EQ(c->CustomFields(), c->CustomFields());
  EXPECT_EQ(c->Settings(), c->Settings());
  EXPECT_EQ(c->Splits(), c->Splits());
  EXPECT_EQ(c->BibRanges(), c->BibRanges());
  EXPECT_EQ(c->ChipFile(), c->ChipFile());
  EXPECT_EQ(c->Participants(), c->Participants());
  // Two invoice areas are two objects that do the same.
  auto a = c->Invoices();
  auto b = c->Invoices();
  EXPECT_NE(&a, &b);
  EXPECT_EQ(a.Get(nullptr).err, nullptr);
  EXPECT_EQ(b.Get(nullptr).err, nullptr);
  EXPECT_EQ(c->ServerID().value, "918273");
  EXPECT_EQ(server.Routes(), (std::vector<std::string>{"invoices/get", "invoices/get", "1/22"}));

  ASSERT_NE(c->Triggers(), nullptr);
  ASSERT_NE(c->Cache(), nullptr);
  EXPECT_EQ(c->Close(), nullptr);
  EXPECT_EQ(c->Triggers(), nullptr);
  EXPECT_EQ(c->Cache(), nullptr);
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(c->Close(), nullptr);
  // An area holds the closed connection: its calls fail, nothing hangs.
  EXPECT_NE(c->Statistic().TimeStatistics("").err, nullptr);
}

TEST(OmnixClientTest, NotConnectedClientClosesQuietly) {
  auto c = OmnixClient::New();
  EXPECT_FALSE(c->Connected());
  EXPECT_NE(c->ServerID().err, nullptr);
  EXPECT_EQ(c->Close(), nullptr);
}

// The typed client against the real event server with a fresh event.
class RealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<testing::EventServer>();
    ASSERT_EQ(server_->Failure(), "");
    client_ = OmnixClient::New();
    client_->SetUserName("tester");
    client_->SetConnName("ClientTest");
    ASSERT_EQ(client_->Connect("127.0.0.1", server_->Port(), 0), nullptr);
    auto [id, err] = client_->FileNew("test.omnix", true);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  void TearDown() override {
    if (client_) {
      EXPECT_EQ(client_->Close(), nullptr);
    }
    client_.reset();
    if (server_) {
      EXPECT_TRUE(server_->Stop());
      EXPECT_EQ(server_->ExitCode(), 0) << server_->Stderr();
    }
  }
  std::string Must(const std::string& route, const std::string& body = "") {
    auto [code, data, err] = client_->Exec(route, body);
    EXPECT_EQ(err, nullptr) << route << ": " << errors::Text(err);
    return omnixconn::ReadAll(data.get()).value;
  }

  std::unique_ptr<testing::EventServer> server_;  // the real program
  std::shared_ptr<OmnixClient> client_;           // bound to test.omnix
};

// The number of participants in an SQLite event file held in memory.
int64_t ParticipantsIn(const std::string& bytes, const fs::path& where) {
  {
    std::ofstream out(where, std::ios::binary);
    out << bytes;
  }
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(where.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM participants", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

TEST_F(RealServerTest, EventFileDownloadOpensAsTheEvent) {
  Must("part/savefields", R"([{"Bib":1,"Lastname":"A"},{"Bib":2,"Lastname":"B"}])");
  auto file = client_->File();
  auto [zipped, zerr] = file->GetFile(true, false, "");
  ASSERT_EQ(zerr, nullptr) << errors::Text(zerr);
  const std::string bytes = omnixconn::ReadAll(zipped.get()).value;
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(ParticipantsIn(bytes, server_->Dir() / "download.omnix"), 2);

  auto [encoded, eerr] = file->GetFile(false, false, "");
  ASSERT_EQ(eerr, nullptr) << errors::Text(eerr);
  EXPECT_EQ(omnixconn::ReadAll(encoded.get()).value, bytes);
}

TEST_F(RealServerTest, FileAreaAgainstTheServer) {
  auto file = client_->File();
  // The first reading also sets up the change counters: the second is timed.
  ASSERT_EQ(file->ServerTime().err, nullptr);
  auto [t, err] = file->ServerTime();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  const auto gap = date::Now().Sub(t);
  EXPECT_LT(std::chrono::abs(gap), 50ms) << t.String();
  EXPECT_EQ(file->ServerTimeCached().err, nullptr);

  // This server keeps no owners, no copies and no log lines of its own.
  EXPECT_EQ(file->UserID().value, 0);
  auto [copy, cerr] = file->Copy();
  EXPECT_EQ(errors::No(cerr), -404);
  EXPECT_NE(errors::Text(cerr).find("command unknown"), std::string::npos) << errors::Text(cerr);
  auto [lines, lerr] = client_->Logging().Get();
  EXPECT_EQ(errors::No(lerr), -404);
  EXPECT_EQ(errors::No(client_->Synchronization()->IsCheckedOut().err), -404);

  auto [id1, ierr] = client_->ServerID();
  ASSERT_EQ(ierr, nullptr);
  EXPECT_FALSE(id1.empty());
  EXPECT_EQ(client_->ServerID().value, id1);

  auto [verdict, verr] = file->CheckExpression("[Bib]+", false);
  ASSERT_EQ(verr, nullptr);
  EXPECT_FALSE(verdict.empty());
}

TEST_F(RealServerTest, HistoryRegistrationAndInvoices) {
  Must("part/savefields", R"({"Bib":4,"Lastname":"Before"})");
  Must("part/savevalue?bib=4&fieldname=Lastname&value=After");
  auto [entries, err] = client_->History().GetEntries(Bib(4));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  bool found = false;
  for (const auto& e : entries) {
    if (variant::ToString(e.NewValue) == "After") {
      found = true;
      EXPECT_EQ(e.Bib, 4);
      EXPECT_EQ(variant::ToString(e.OldValue), "Before");
      EXPECT_EQ(e.User, "tester");
      EXPECT_EQ(e.Application, "ClientTest");
      EXPECT_GT(e.PartID, 0);
      EXPECT_LT(std::chrono::abs(date::Now().Sub(e.DateTime)), 1min);
    }
  }
  EXPECT_TRUE(found) << entries.size();

  auto [count, cerr] = client_->Registration().Count(1, false, "");
  ASSERT_EQ(cerr, nullptr) << errors::Text(cerr);
  EXPECT_EQ(count, 0);
  auto [invoices, ierr] = client_->Invoices().Get(nullptr);
  ASSERT_EQ(ierr, nullptr) << errors::Text(ierr);
  EXPECT_TRUE(invoices.empty());

  auto [g, gerr] = client_->GroupTimes()->Get("starttimes", true);
  ASSERT_EQ(gerr, nullptr) << errors::Text(gerr);
  EXPECT_EQ(client_->GroupTimes()->Get("starttimes", true).value, g);
}

TEST_F(RealServerTest, LiveBackupToASecondServer) {
  testing::EventServer second;
  ASSERT_EQ(second.Failure(), "");
  auto backup = client_->Backup();
  EXPECT_FALSE(backup->Active().value);
  ASSERT_EQ(backup->Start("127.0.0.1:" + std::to_string(second.Port()), "copy.omnix"), nullptr);
  EXPECT_TRUE(backup->IsStarted());
  EXPECT_TRUE(backup->Active().value);

  Must("part/savefields", R"({"Bib":8,"Lastname":"Mirrored"})");
  model::ForwardingInfo info;
  for (int i = 0; i < 600; ++i) {
    info = backup->Info().value;
    if (info.BytesSent > 0) break;
    // The backup link sends on its own task; nothing here can wait on it.
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(info.BytesSent, 0);

  ASSERT_EQ(backup->Stop(), nullptr);
  EXPECT_FALSE(backup->IsStarted());
  EXPECT_FALSE(backup->Active().value);
  EXPECT_TRUE(second.Stop());
  EXPECT_TRUE(fs::exists(second.EventDir() / "copy.omnix"));
}

}  // namespace
}  // namespace omnix::omnixclient
