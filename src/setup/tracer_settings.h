#pragma once

#include <string>
#include <vector>

#include "framework/model_object.h"
#include "framework/tracer_record.h"

// Reads the tracer definitions of [substance_transport], one line per tracer, once when the
// run is built, and owns the tracer array that the run object hands to every submodel.
class tracer_ini_class : public modelobject {
 public:
  static constexpr int kMaxTracers = 9;

  // Reads the section from the expanded control file. out_code receives 0 or the error code
  // (103 for an exception that is no code); count and tracers are set only on success and point
  // to this object's array: entries 1..count, entry 0 holds no tracer.
  tracer_ini_class(int& out_code, DiagnosticsLog* log, const std::string& control_file_path, int& count,
                   TracerRecord*& tracers);
  // Frees the tracer array, then the base release.
  void Release() override;

  int Count() const { return count_; }
  const std::vector<TracerRecord>& Tracers() const { return tracers_; }

 private:
  void ReadSection();
  // Parses the definition line of tracer i of n into record.
  void ReadTracer(int i, int n, const std::string& line, TracerRecord& record);
  [[noreturn]] void Fail(const std::string& message);

  int count_ = 0;
  std::vector<TracerRecord> tracers_;
};
