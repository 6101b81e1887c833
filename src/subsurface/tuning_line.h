#pragma once

#include <string>

// One line of "[unsatzon_tuning]". Leading blanks and tabs are removed; an empty line ends the
// section (false). A line holding "max_error" sets max_error, otherwise one holding
// "max_iterations" sets max_iterations, each to the number after the first "=" of the line; a line
// with neither name, or without a number after its "=", changes nothing.
bool ApplyTuningLine(const std::string& line, double& max_error, double& max_iterations);
