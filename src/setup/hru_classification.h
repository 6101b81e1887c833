#pragma once

#include <string>

// Class keys of hydrologic response units.

// Highest class a classification grid may give.
constexpr double kMaxHruClass = 9999;

// Class of a grid value: floor(t / class_width), t the square root of |value| when square_root,
// else the value itself.
double HruClass(double value, double class_width, bool square_root);
// Key part of a class: the class as a whole number of at least four digits, zero-padded, followed
// by an apostrophe ("0003'", "-002'").
std::string HruKeyPart(double hru_class);
// Key of a value of a supplied unit grid: the value rounded to a whole number ("7").
std::string HruGridKey(double value);
