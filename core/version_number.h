#pragma once
// Versions of package and title-list items are compared as numbers: the decimal number at
// the start of the version string (sign, digits, decimal point, exponent), 0 when the string
// does not start with one. 1.9 is therefore higher than 1.10.
namespace core {

double VersionValue(const char* version);

} // namespace core
