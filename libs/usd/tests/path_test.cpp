#include <gtest/gtest.h>
#include "libs/usd/sdf/path.hpp"
