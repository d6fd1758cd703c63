/*
 * Turns the start of a version string into a number. VersionValue copies the characters it
 * accepts, part by part, into a string of its own and passes only that to std::from_chars, so
 * whatever follows the number is ignored: "1.10.3" stops at the second point and gives 1.1.
 */
#include "core/version_number.h"

#include <charconv>
#include <cmath>
#include <string>

namespace core {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

// Read by hand rather than with strtod: the reading must not depend on the locale's decimal
// point, and "inf", "nan" or hexadecimal forms are not versions.
double VersionValue(const char* version) {
    if (!version)
        return 0;
    const char* p = version;
    while (*p == ' ' || *p == '\t')
        ++p;
    std::string number;
    // A plus sign is skipped, not copied, because std::from_chars does not accept a leading one.
    if (*p == '+' || *p == '-') {
        if (*p == '-')
            number += '-';
        ++p;
    }
    bool digits = false;
    while (IsDigit(*p)) {
        number += *p++;
        digits = true;
    }
    if (*p == '.') {
        number += *p++;
        while (IsDigit(*p)) {
            number += *p++;
            digits = true;
        }
    }
    // Digits on either side of the point are enough, as in "5." or ".5"; a lone sign or point
    // gives 0.
    if (!digits)
        return 0;
    // Looks ahead for a digit, so "2e" or "2extra" stays 2, while "2.5e+1" is copied as "2.5e1"
    // and gives 25.
    if ((*p == 'e' || *p == 'E') &&
        (IsDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && IsDigit(p[2])))) {
        number += 'e';
        ++p;
        if (*p == '-')
            number += '-';
        if (*p == '+' || *p == '-')
            ++p;
        while (IsDigit(*p))
            number += *p++;
    }
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return result.ec == std::errc::result_out_of_range && number[0] == '-' ? -HUGE_VAL
               : result.ec == std::errc::result_out_of_range                   ? HUGE_VAL
                                                                               : value;
    return value;
}

} // namespace core
