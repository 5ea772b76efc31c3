#pragma once

// UsdTimeCode: a time on the stage's timeline, or the default time (the
// value authored without a time, which ignores time samples).

#include <cmath>
#include <limits>

namespace tovel::usd {

class UsdTimeCode {
public:
    constexpr UsdTimeCode(double time = 0.0) : time_(time) {}
    static constexpr UsdTimeCode Default() { return UsdTimeCode(std::numeric_limits<double>::quiet_NaN()); }
    static constexpr UsdTimeCode EarliestTime() { return UsdTimeCode(std::numeric_limits<double>::lowest()); }
    bool IsDefault() const { return std::isnan(time_); }
    bool IsNumeric() const { return !IsDefault(); }
    double GetValue() const { return time_; }
    bool operator==(const UsdTimeCode& o) const { return (IsDefault() && o.IsDefault()) || time_ == o.time_; }

private:
    double time_;
};

enum class UsdInterpolationType { UsdInterpolationTypeHeld, UsdInterpolationTypeLinear };
inline constexpr UsdInterpolationType UsdInterpolationTypeHeld = UsdInterpolationType::UsdInterpolationTypeHeld;
inline constexpr UsdInterpolationType UsdInterpolationTypeLinear = UsdInterpolationType::UsdInterpolationTypeLinear;

}  // namespace tovel::usd
