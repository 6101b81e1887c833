#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

class modelobject;

// Code 17 naming the control file of object, item, the user's line and the value when a number
// just read from file with fscanf is not finite ("nan", "inf", or beyond the range of a double):
// such a value passes every range check and reaches casts and sums. ReadValue and ReadValuePair
// apply it to every number they read; readers that scan with fscanf themselves call it right
// after the conversion.
void RefuseNonFinite(modelobject& object, std::FILE* file, std::initializer_list<double> values,
                     const std::string& item);
// The same for numbers taken from text already read (no line is named).
void RefuseNonFinite(modelobject& object, std::initializer_list<double> values, const std::string& item);
