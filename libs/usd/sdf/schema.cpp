#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {

const SdfFieldKeysType& SdfFieldKeys() {
    static const SdfFieldKeysType* keys = new SdfFieldKeysType;
    return *keys;
}

const SdfChildrenKeysType& SdfChildrenKeys() {
    static const SdfChildrenKeysType* keys = new SdfChildrenKeysType;
    return *keys;
}

}  // namespace tovel::usd
