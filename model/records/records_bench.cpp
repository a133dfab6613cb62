// The participant record through the codec, with its Date, DateTime and
// Decimal members, against Boost.JSON's DOM parse of the same text (a tree
// only, no member assigned) and its serializer on that tree.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <string>

#include "model/records/participant.h"

namespace omnix::model {
namespace {

Participant Sample() {
  Participant p;
  p.ID = 1234;
  p.Bib = 101;
  p.Transponder1 = std::string("ABCD123");
  p.Lastname = std::string("Müller");
  p.Firstname = std::string("Anna");
  p.Sex = std::string("f");
  p.DateOfBirth = date::New(1980, 2, 29);
  p.Street = std::string("Bahnhofstrasse 1");
  p.ZIP = std::string("8001");
  p.City = std::string("Zürich");
  p.Country = std::string("CH");
  p.Nation = std::string("SUI");
  p.AgeGroup1 = 7;
  p.Club = std::string("Runners & Co");
  p.Contest = 2;
  p.PaidEntryFee = decimal::Decimal(495000);
  p.CellPhone = std::string("+41 79 000 00 00");
  p.Email = std::string("anna.mueller@example.org");
  p.Comment = std::string("<b>late</b> entry");
  p.Created = datetime::New(2024, 5, 1, 10, 0, 0);
  p.Modified = datetime::FromTime(date::FromUnix(1714638600, 0, date::Location::UTC()), true);
  p.CreatedBy = std::string("admin");
  p.Language = std::string("de");
  return p;
}

void BM_ParticipantMarshal(benchmark::State& state) {
  const Participant p = Sample();
  std::string out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(json::AppendMarshal(out, p));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_ParticipantMarshal);

void BM_ParticipantBoostSerialize(benchmark::State& state) {
  const boost::json::value tree = boost::json::parse(json::Marshal(Sample()).value);
  size_t n = 0;
  for (auto _ : state) {
    std::string out = boost::json::serialize(tree);
    n = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_ParticipantBoostSerialize);

void BM_ParticipantUnmarshal(benchmark::State& state) {
  const std::string text = json::Marshal(Sample()).value;
  for (auto _ : state) {
    Participant p;
    benchmark::DoNotOptimize(json::Unmarshal(text, p));
    benchmark::DoNotOptimize(p.ID);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParticipantUnmarshal);

void BM_ParticipantBoostParse(benchmark::State& state) {
  const std::string text = json::Marshal(Sample()).value;
  for (auto _ : state) {
    boost::json::value v = boost::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParticipantBoostParse);

}  // namespace
}  // namespace omnix::model
