// Time sample maps answer as a map of times would, whatever order the
// samples come in, and readers build them in one pass.

#include "libs/usd/sdf/time_sample_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/text_reader.hpp"

namespace tovel::usd {
namespace {

// SdfTimeSampleMap is held against known answers in three ways: random edits mirrored in a
// std::map, whole vectors of samples with expected times and values, and a large attribute parsed
// by SdfReadTextLayer. Together they pin down the ordering, the result when a time repeats, and
// the treatment of signed zeros and NaN. The times are pulled out in iteration order here so that
// their sorting can be tested as a plain vector.
std::vector<double> times_of(const SdfTimeSampleMap& samples) {
    std::vector<double> out;
    for (const auto& [t, v] : samples) out.push_back(t);
    return out;
}

TEST(SdfTimeSampleMap, EditsMatchAMapOfTimes) {
    // Random adds, assignments and erases over a few times against a
    // std::map; lookups between and around the times agree too.
    std::map<double, int> model;
    SdfTimeSampleMap samples;
    // A fixed seed makes the same steps run each time, so a failure can be repeated.
    std::uint64_t state = 99;
    // A linear congruential step that wraps modulo 2^64. The shift by 33 leaves the upper 31 bits,
    // which fit an int without going negative, so the remainders taken below are not negative
    // either.
    auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull, int(state >> 33); };
    for (int step = 0; step < 3000; ++step) {
        // Gives the 30 whole times from -10 to 19. Over 3000 steps each comes up about 100 times,
        // so edits often hit a time that is already there.
        const double t = double(next() % 30) - 10.0;
        switch (next() % 4) {
            case 0:
                samples[t] = VtValue(step);
                model[t] = step;
                break;
            case 1:
                // On a time already present, emplace changes nothing and returns false in both
                // maps.
                EXPECT_EQ(samples.emplace(t, VtValue(step)).second, model.emplace(t, step).second);
                break;
            case 2:
                // The model is asked whether the time is new before the next line adds it.
                EXPECT_EQ(samples.insert_or_assign(t, VtValue(step)).second, !model.count(t));
                model[t] = step;
                break;
            case 3:
                EXPECT_EQ(samples.erase(t), model.erase(t));
                break;
        }
        // Stops at the first step where the sizes part, and lets the walk below advance both maps
        // together.
        ASSERT_EQ(samples.size(), model.size());
    }
    auto it = model.begin();
    for (const auto& [t, v] : samples) {
        EXPECT_EQ(t, it->first);
        EXPECT_EQ(v.Get<int>(), it->second);
        ++it;
    }
    // Steps of 0.5 are exact in binary, so the probes land on the times, halfway between them, and
    // beyond both ends.
    for (double probe = -12.0; probe <= 22.0; probe += 0.5) {
        auto lower = samples.lower_bound(probe);
        auto model_lower = model.lower_bound(probe);
        // Has to stop the test on a mismatch, since the check below reads through both iterators
        // after testing one of them.
        ASSERT_EQ(lower == samples.end(), model_lower == model.end()) << probe;
        if (lower != samples.end()) {
            EXPECT_EQ(lower->first, model_lower->first);
        }
        auto upper = samples.upper_bound(probe);
        auto model_upper = model.upper_bound(probe);
        ASSERT_EQ(upper == samples.end(), model_upper == model.end()) << probe;
        if (upper != samples.end()) {
            EXPECT_EQ(upper->first, model_upper->first);
        }
        EXPECT_EQ(samples.count(probe), model.count(probe));
    }
}

TEST(SdfTimeSampleMap, BuiltAtOnceSortsAndKeepsTheLastSampleOfATime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // `times` and `values` run in parallel and give the expected contents in iteration order.
    struct Case {
        const char* what;
        std::vector<SdfTimeSampleMap::value_type> in;
        std::vector<double> times;
        std::vector<int> values;
    };
    // In the repeated case the samples 2:1, 1:2, 2:3, 2:4 come down to time 1 with value 2 and
    // time 2 with value 4. NaN is neither less than nor greater than any number, so the map needs
    // its own rule to put it last and treat two NaN times as one.
    const Case cases[] = {
        {"ascending", {{1, VtValue(1)}, {2, VtValue(2)}, {3, VtValue(3)}}, {1, 2, 3}, {1, 2, 3}},
        {"descending", {{3, VtValue(3)}, {2, VtValue(2)}, {1, VtValue(1)}}, {1, 2, 3}, {1, 2, 3}},
        {"repeated times: the last wins", {{2, VtValue(1)}, {1, VtValue(2)}, {2, VtValue(3)}, {2, VtValue(4)}}, {1, 2}, {2, 4}},
        {"0 and -0 are one time", {{0.0, VtValue(1)}, {-0.0, VtValue(2)}}, {0}, {2}},
        {"-0 and 0 are one time", {{-0.0, VtValue(1)}, {0.0, VtValue(2)}, {1, VtValue(3)}}, {0, 1}, {2, 3}},
        {"NaN times sort last as one time", {{nan, VtValue(1)}, {5, VtValue(2)}, {nan, VtValue(3)}, {-1, VtValue(4)}},
         {-1, 5, nan}, {4, 2, 3}},
        {"none", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SdfTimeSampleMap samples(c.in);
        // Guards the indexing of `times` and `values` in the loop.
        ASSERT_EQ(samples.size(), c.times.size());
        std::size_t i = 0;
        for (const auto& [t, v] : samples) {
            // EXPECT_EQ would fail for two NaNs, so an expected NaN is checked by kind.
            if (std::isnan(c.times[i])) EXPECT_TRUE(std::isnan(t));
            else EXPECT_EQ(t, c.times[i]);
            EXPECT_EQ(v.Get<int>(), c.values[i]);
            EXPECT_TRUE(samples.contains(t));
            ++i;
        }
        // Built one at a time in the same order, the map is the same, down
        // to the sign of a zero time (the first sample's time stays, as a
        // map's key does).
        SdfTimeSampleMap one_by_one;
        for (const auto& [t, v] : c.in) one_by_one[t] = v;
        // The table includes a NaN time, so the map's own comparison has to treat NaN times as
        // equal.
        EXPECT_EQ(one_by_one, samples);
        // 0.0 and -0.0 pass ==, so the sign is compared separately. For 0.0:1 followed by -0.0:2,
        // the time stays 0.0 and the value becomes 2.
        for (auto a = one_by_one.cbegin(), b = samples.cbegin(); a != one_by_one.cend(); ++a, ++b)
            EXPECT_EQ(std::signbit(a->first), std::signbit(b->first)) << a->first;
    }
}

TEST(SdfTimeSampleMap, TextSamplesInAnyOrderReadSorted) {
    // Many samples in descending order: read in one pass, sorted, the
    // later of two samples at one time kept.
    std::string text = "#usda 1.0\ndef \"P\" {\n    double a.timeSamples = {\n";
    const int count = 50000;
    // Writes "50000: 100000" down to "1: 2", so each value is twice its time.
    for (int i = count; i > 0; --i) text += "        " + std::to_string(i) + ": " + std::to_string(i * 2) + ",\n";
    // A second sample at 7 follows the earlier "7: 14", making 50,001 entries for 50,000 distinct
    // times.
    text += "        7: -1,\n    }\n}\n";
    SdfLayerData data;
    SdfReadTextLayer(text, "descending.usda", data);
    const VtValue* value = data.Get(SdfPath("/P.a"), SdfFieldKeys().TimeSamples);
    ASSERT_NE(value, nullptr);
    const auto& samples = value->Get<SdfTimeSampleMap>();
    ASSERT_EQ(samples.size(), std::size_t(count));
    EXPECT_EQ(samples.begin()->first, 1.0);
    EXPECT_EQ(samples.rbegin()->first, double(count));
    EXPECT_EQ(samples.at(7).Get<double>(), -1.0);
    // The neighbour of the replaced sample still has its own value, 8 * 2.
    EXPECT_EQ(samples.at(8).Get<double>(), 16.0);
    const std::vector<double> times = times_of(samples);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

}  // namespace
}  // namespace tovel::usd
