#pragma once

#include "framework/model_date.h"
#include "meteo/regression_coefficients.h"

// One record of a regression file: its date as written and the eleven numbers in file order.
struct RegressionRecord {
  ModelDate date;
  RegressionCoefficients coefficients;
};
