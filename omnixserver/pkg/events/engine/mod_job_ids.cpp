#include "omnixserver/pkg/events/engine/mod_job_ids.h"

#include <utility>

#include "lib/log/log.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::engine {

ModJobIDs::ModJobIDs(std::shared_ptr<gen::LogAugmentor> la, dependencies::Dependencies* deps,
                     std::shared_ptr<Settings> settings, Clock clock)
    : logAugmentor_(la ? std::move(la) : gen::NewLogAugmentor()),
      dependencies_(deps),
      settings_(std::move(settings)),
      clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)) {}

void ModJobIDs::set(int64_t general, int64_t settings) {
  if (settings <= 0) settings = general;
  if (general > kMaxModJobID) general = settings = 1;
  midGeneral_.store(general);
  midSettings_.store(settings);
  midInitial_.store(general);
}

void ModJobIDs::SetModJobIDs(int64_t general, int64_t settings) { set(general, settings); }

void ModJobIDs::IncModJobID(bool affectsSettings) {
  const int64_t general = midGeneral_.fetch_add(1) + 1;
  if (affectsSettings) midSettings_.store(general);
  if (!midLastSave_ || clock_() - *midLastSave_ > kModJobIDSaveInterval) SaveModJobIDs();
  if (dependencies_ == nullptr) return;
  if (errors::Error err = dependencies_->Listeners().NewModJobID(general, midSettings_.load())) {
    log::Warn().Err(err, "error in IncModJobID", *logAugmentor_);
  }
}

void ModJobIDs::SaveModJobIDs() {
  midLastSave_ = clock_();
  const std::shared_ptr<settings::Settings>& table = settings_->SettingsTable();
  if (errors::Error err =
          table->SaveValue(kSettingModJobID, variant::RInt(midGeneral_.load()), 0, 0).err) {
    log::Err(err, "error saving ModJobID", *logAugmentor_);
  }
  if (errors::Error err =
          table->SaveValue(kSettingModJobIDAllSettings, variant::RInt(midSettings_.load()), 0, 0)
              .err) {
    log::Err(err, "error saving ModJobIDAllSettings", *logAugmentor_);
  }
}

std::shared_ptr<ModJobIDs> NewModJobIDs(std::shared_ptr<gen::LogAugmentor> la,
                                        dependencies::Dependencies* deps,
                                        std::shared_ptr<Settings> settings,
                                        ModJobIDs::Clock clock) {
  auto m = std::make_shared<ModJobIDs>(std::move(la), deps, settings, std::move(clock));
  const int64_t general = settings->GetValueNoError(kSettingModJobID).toInt();
  const int64_t settingsCounter = settings->GetValueNoError(kSettingModJobIDAllSettings).toInt();
  m->SetModJobIDs(general, settingsCounter);
  return m;
}

}  // namespace omnix::engine
