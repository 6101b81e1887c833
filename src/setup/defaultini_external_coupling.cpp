// The external-coupling operations of the set-up object; the work is done by ExternalCoupling.
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "setup/defaultini.h"

void defaultini::GetCouplingParameters() {
  control_file_.reset(std::fopen(ControlFilePath_.c_str(), "rt"));
  if (!control_file_) {
    *logger << "FATAL: error opening " << ControlFilePath_ << "[end-entry]";
    throw 14;
  }
  coupling_.ReadSettings(*this, control_file_.get());
}

void defaultini::ReadExternalGrids(std::uint64_t year, std::uint64_t month, std::uint64_t day, std::uint64_t hour) {
  coupling_.ReadExternalGrids(*this, year, month, day, hour);
}

void defaultini::ResolveExchangeEntities(OutputRegistry* registry, int capacity) {
  coupling_registry_ = registry;
  coupling_registry_capacity_ = capacity;
  coupling_.ResolveEntities(*this, registry, capacity);
}

void defaultini::AccumulateExchange() { coupling_.Accumulate(*this); }

void defaultini::WriteExchange(int day, int month, int year, bool day_ended, bool month_ended, bool year_ended) {
  coupling_.Write(*this, zone_count_, day, month, year, day_ended, month_ended, year_ended);
}
