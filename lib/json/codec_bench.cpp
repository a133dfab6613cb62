// The codec on a record shaped like a participant (about fifty members of
// texts and numbers), against what it must not be much slower than:
//   - writing: the same bytes appended by hand, key by key;
//   - reading: Boost.JSON's streaming parser alone (basic_parser, which the
//     codec reads with) over the same text, its events dropped: the floor
//     that no reader on that parser goes below. Boost.JSON's DOM parse,
//     which builds a tree and assigns no member, is shown for comparison.
#include <benchmark/benchmark.h>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>
#include <charconv>
#include <string>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"

namespace omnix::json {
namespace {

struct Person {
  int64_t ID = 0;
  int64_t Bib = 0;
  std::string ForeignKey, Transponder1, Transponder2, RegNo, Title, Lastname, Firstname, Sex;
  std::string DateOfBirth, Street, ZIP, City, State2, Country, Nation;
  int64_t AgeGroup1 = 0, AgeGroup2 = 0, AgeGroup3 = 0;
  std::string Club;
  int64_t Contest = 0, Status = 0, Booleans = 0;
  double PaidEntryFee = 0;
  std::string Phone, CellPhone;
  int64_t SendSMS = 0;
  std::string Email, AccountNo, BranchNo, Bankname, AccountOwner, IBAN, BIC, SEPAMandate;
  std::string Comment, Created, Modified, Uploaded, CreatedBy;
  int64_t ForeignID = 0;
  std::string OPJSON, License;
  int64_t GroupRegPos = 0, GroupID = 0;
  std::string Password, Voucher, Language;

  static constexpr auto JsonFields() {
    using T = Person;
    return std::tuple{
        Field("ID", &T::ID),
        Field("Bib", &T::Bib),
        Field("ForeignKey", &T::ForeignKey),
        Field("Transponder1", &T::Transponder1),
        Field("Transponder2", &T::Transponder2),
        Field("RegNo", &T::RegNo),
        Field("Title", &T::Title),
        Field("Lastname", &T::Lastname),
        Field("Firstname", &T::Firstname),
        Field("Sex", &T::Sex),
        Field("DateOfBirth", &T::DateOfBirth),
        Field("Street", &T::Street),
        Field("ZIP", &T::ZIP),
        Field("City", &T::City),
        Field("State2", &T::State2),
        Field("Country", &T::Country),
        Field("Nation", &T::Nation),
        Field("AgeGroup1", &T::AgeGroup1),
        Field("AgeGroup2", &T::AgeGroup2),
        Field("AgeGroup3", &T::AgeGroup3),
        Field("Club", &T::Club),
        Field("Contest", &T::Contest),
        Field("Status", &T::Status),
        Field("Booleans", &T::Booleans),
        Field("PaidEntryFee", &T::PaidEntryFee),
        Field("Phone", &T::Phone),
        Field("CellPhone", &T::CellPhone),
        Field("SendSMS", &T::SendSMS),
        Field("Email", &T::Email),
        Field("AccountNo", &T::AccountNo),
        Field("BranchNo", &T::BranchNo),
        Field("Bankname", &T::Bankname),
        Field("AccountOwner", &T::AccountOwner),
        Field("IBAN", &T::IBAN),
        Field("BIC", &T::BIC),
        Field("SEPAMandate", &T::SEPAMandate),
        Field("Comment", &T::Comment),
        Field("Created", &T::Created),
        Field("Modified", &T::Modified),
        Field("Uploaded", &T::Uploaded),
        Field("CreatedBy", &T::CreatedBy),
        Field("ForeignID", &T::ForeignID),
        Field("OPJSON", &T::OPJSON),
        Field("License", &T::License),
        Field("GroupRegPos", &T::GroupRegPos),
        Field("GroupID", &T::GroupID),
        Field("Password", &T::Password),
        Field("Voucher", &T::Voucher),
        Field("Language", &T::Language),
    };
  }
};

Person Sample() {
  // Texts are moved in from temporaries: assigning literals here draws a
  // false -Wrestrict warning from GCC 12 at -O2.
  Person p;
  p.ID = 1234;
  p.Bib = 101;
  p.Transponder1 = std::string("ABCD123");
  p.Lastname = std::string("Müller");
  p.Firstname = std::string("Anna");
  p.Sex = std::string("f");
  p.DateOfBirth = std::string("1980-02-29");
  p.Street = std::string("Bahnhofstrasse 1");
  p.ZIP = std::string("8001");
  p.City = std::string("Zürich");
  p.Country = std::string("CH");
  p.Nation = std::string("SUI");
  p.AgeGroup1 = 7;
  p.Club = std::string("Runners & Co");
  p.Contest = 2;
  p.PaidEntryFee = 49.5;
  p.CellPhone = std::string("+41 79 000 00 00");
  p.Email = std::string("anna.mueller@example.org");
  p.Comment = std::string("<b>late</b> entry");
  p.Created = std::string("2024-05-01 10:00:00");
  p.Modified = std::string("2024-05-02T08:30:00Z");
  p.CreatedBy = std::string("admin");
  p.Language = std::string("de");
  return p;
}

void Key(std::string& out, const char* quotedKeyColon, bool first = false) {
  if (!first) out.push_back(',');
  out.append(quotedKeyColon);
}
void Int(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// The same bytes as Marshal, written member by member by hand.
void HandWritten(std::string& out, const Person& p) {
  out.push_back('{');
  Key(out, "\"ID\":", true), Int(out, p.ID);
  Key(out, "\"Bib\":"), Int(out, p.Bib);
  Key(out, "\"ForeignKey\":"), AppendString(out, p.ForeignKey);
  Key(out, "\"Transponder1\":"), AppendString(out, p.Transponder1);
  Key(out, "\"Transponder2\":"), AppendString(out, p.Transponder2);
  Key(out, "\"RegNo\":"), AppendString(out, p.RegNo);
  Key(out, "\"Title\":"), AppendString(out, p.Title);
  Key(out, "\"Lastname\":"), AppendString(out, p.Lastname);
  Key(out, "\"Firstname\":"), AppendString(out, p.Firstname);
  Key(out, "\"Sex\":"), AppendString(out, p.Sex);
  Key(out, "\"DateOfBirth\":"), AppendString(out, p.DateOfBirth);
  Key(out, "\"Street\":"), AppendString(out, p.Street);
  Key(out, "\"ZIP\":"), AppendString(out, p.ZIP);
  Key(out, "\"City\":"), AppendString(out, p.City);
  Key(out, "\"State2\":"), AppendString(out, p.State2);
  Key(out, "\"Country\":"), AppendString(out, p.Country);
  Key(out, "\"Nation\":"), AppendString(out, p.Nation);
  Key(out, "\"AgeGroup1\":"), Int(out, p.AgeGroup1);
  Key(out, "\"AgeGroup2\":"), Int(out, p.AgeGroup2);
  Key(out, "\"AgeGroup3\":"), Int(out, p.AgeGroup3);
  Key(out, "\"Club\":"), AppendString(out, p.Club);
  Key(out, "\"Contest\":"), Int(out, p.Contest);
  Key(out, "\"Status\":"), Int(out, p.Status);
  Key(out, "\"Booleans\":"), Int(out, p.Booleans);
  Key(out, "\"PaidEntryFee\":"), (void)AppendFloat(out, p.PaidEntryFee);
  Key(out, "\"Phone\":"), AppendString(out, p.Phone);
  Key(out, "\"CellPhone\":"), AppendString(out, p.CellPhone);
  Key(out, "\"SendSMS\":"), Int(out, p.SendSMS);
  Key(out, "\"Email\":"), AppendString(out, p.Email);
  Key(out, "\"AccountNo\":"), AppendString(out, p.AccountNo);
  Key(out, "\"BranchNo\":"), AppendString(out, p.BranchNo);
  Key(out, "\"Bankname\":"), AppendString(out, p.Bankname);
  Key(out, "\"AccountOwner\":"), AppendString(out, p.AccountOwner);
  Key(out, "\"IBAN\":"), AppendString(out, p.IBAN);
  Key(out, "\"BIC\":"), AppendString(out, p.BIC);
  Key(out, "\"SEPAMandate\":"), AppendString(out, p.SEPAMandate);
  Key(out, "\"Comment\":"), AppendString(out, p.Comment);
  Key(out, "\"Created\":"), AppendString(out, p.Created);
  Key(out, "\"Modified\":"), AppendString(out, p.Modified);
  Key(out, "\"Uploaded\":"), AppendString(out, p.Uploaded);
  Key(out, "\"CreatedBy\":"), AppendString(out, p.CreatedBy);
  Key(out, "\"ForeignID\":"), Int(out, p.ForeignID);
  Key(out, "\"OPJSON\":"), AppendString(out, p.OPJSON);
  Key(out, "\"License\":"), AppendString(out, p.License);
  Key(out, "\"GroupRegPos\":"), Int(out, p.GroupRegPos);
  Key(out, "\"GroupID\":"), Int(out, p.GroupID);
  Key(out, "\"Password\":"), AppendString(out, p.Password);
  Key(out, "\"Voucher\":"), AppendString(out, p.Voucher);
  Key(out, "\"Language\":"), AppendString(out, p.Language);
  out.push_back('}');
}

void BM_MarshalCodec(benchmark::State& state) {
  const Person p = Sample();
  std::string out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(AppendMarshal(out, p));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_MarshalCodec);

void BM_MarshalHandWritten(benchmark::State& state) {
  const Person p = Sample();
  std::string out;
  {
    // The baseline is only fair when it writes the same bytes.
    std::string codec;
    (void)AppendMarshal(codec, p);
    HandWritten(out, p);
    if (out != codec) state.SkipWithError("baseline differs from the codec's output");
  }
  for (auto _ : state) {
    out.clear();
    HandWritten(out, p);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_MarshalHandWritten);

void BM_UnmarshalCodec(benchmark::State& state) {
  const std::string text = Marshal(Sample()).value;
  for (auto _ : state) {
    Person p;
    benchmark::DoNotOptimize(Unmarshal(text, p));
    benchmark::DoNotOptimize(p.ID);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UnmarshalCodec);

void BM_UnmarshalCodecLowerCaseKeys(benchmark::State& state) {
  std::string text = Marshal(Sample()).value;
  // Keys that only match without regard to case take the slow path.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '{' || text[i] == ',') text[i + 2] = static_cast<char>(tolower(text[i + 2]));
  }
  for (auto _ : state) {
    Person p;
    benchmark::DoNotOptimize(Unmarshal(text, p));
    benchmark::DoNotOptimize(p.ID);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UnmarshalCodecLowerCaseKeys);

// Takes the streaming parser's events and drops them; it only counts the
// values, so that the parse cannot be left out.
struct DropEvents {
  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;
  static constexpr size_t max_array_size = static_cast<size_t>(-1);
  static constexpr size_t max_object_size = static_cast<size_t>(-1);
  static constexpr size_t max_string_size = static_cast<size_t>(-1);
  static constexpr size_t max_key_size = static_cast<size_t>(-1);

  size_t values = 0;  // values and keys seen

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(size_t, error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(size_t, error_code&) { return true; }
  bool on_string_part(string_view, size_t, error_code&) { return true; }
  bool on_string(string_view, size_t, error_code&) { return ++values, true; }
  bool on_key_part(string_view, size_t, error_code&) { return true; }
  bool on_key(string_view, size_t, error_code&) { return ++values, true; }
  bool on_number_part(string_view, error_code&) { return true; }
  bool on_int64(int64_t, string_view, error_code&) { return ++values, true; }
  bool on_uint64(uint64_t, string_view, error_code&) { return ++values, true; }
  bool on_double(double, string_view, error_code&) { return ++values, true; }
  bool on_bool(bool, error_code&) { return ++values, true; }
  bool on_null(error_code&) { return ++values, true; }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
};

void BM_ParseBoostStreaming(benchmark::State& state) {
  const std::string text = Marshal(Sample()).value;
  // Invalid UTF-8 passed on, as the codec's reader has it (its depth limit
  // plays no part in a flat record).
  boost::json::parse_options opt;
  opt.allow_invalid_utf8 = true;
  for (auto _ : state) {
    boost::json::basic_parser<DropEvents> parser(opt);
    boost::json::error_code ec;
    const size_t n = parser.write_some(false, text.data(), text.size(), ec);
    if (ec || n != text.size()) state.SkipWithError("the parser refused the text");
    benchmark::DoNotOptimize(parser.handler().values);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseBoostStreaming);

void BM_ParseBoostDom(benchmark::State& state) {
  const std::string text = Marshal(Sample()).value;
  for (auto _ : state) {
    boost::json::value v = boost::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseBoostDom);

}  // namespace
}  // namespace omnix::json
