#include "libs/usd/tf/weak_ptr.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/spec.hpp"

namespace tovel::usd {
namespace {

struct Thing {
    int value = 7;
};

TEST(TfWeakPtr, FollowsTheObjectAndThrowsOnceItIsGone) {
    TfWeakPtr<Thing> handle;
    EXPECT_FALSE(handle);
    EXPECT_TRUE(handle == nullptr);
    {
        TfRefPtr<Thing> strong = std::make_shared<Thing>();
        handle = strong;
        EXPECT_TRUE(handle);
        EXPECT_EQ(handle->value, 7);
        EXPECT_EQ(handle, strong);
        TfRefPtr<Thing> back = handle;
        EXPECT_EQ(back, strong);
    }
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_THROW((void)handle->value, std::runtime_error);
    EXPECT_THROW((void)*handle, std::runtime_error);
    TfRefPtr<Thing> none = handle;
    EXPECT_EQ(none, nullptr);
}

TEST(TfWeakPtr, IdentityIsTheObjectNotTheAddress) {
    auto a = std::make_shared<Thing>();
    auto b = std::make_shared<Thing>();
    TfWeakPtr<Thing> ha = a, ha2 = a, hb = b;
    EXPECT_EQ(ha, ha2);
    EXPECT_NE(ha, hb);
    std::set<TfWeakPtr<Thing>> ordered{ha, ha2, hb};
    std::unordered_set<TfWeakPtr<Thing>> hashed{ha, ha2, hb};
    EXPECT_EQ(ordered.size(), 2u);
    EXPECT_EQ(hashed.size(), 2u);
    // A dead object's handles still equal each other, and not a newcomer.
    a.reset();
    EXPECT_EQ(ha, ha2);
    auto c = std::make_shared<Thing>();
    EXPECT_NE(TfWeakPtr<Thing>(c), ha);
}

TEST(SdfLayerHandle, NamesALayerWithoutKeepingItAlive) {
    SdfLayerHandle handle;
    SdfPrimSpec prim;
    std::string identifier;
    {
        SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("handles.usda");
        identifier = layer->GetIdentifier();
        handle = layer;
        prim = SdfPrimSpec::New(layer, "A", SdfSpecifier::Def, "Xform");
        ASSERT_TRUE(prim);
        EXPECT_EQ(prim.GetLayer(), layer);
        EXPECT_EQ(handle->GetIdentifier(), identifier);
        EXPECT_TRUE(SdfLayer::Find(identifier));
    }
    // The last RefPtr went: the layer, its registry entry and every handle go with it.
    EXPECT_FALSE(handle);
    EXPECT_FALSE(SdfLayer::Find(identifier));
    EXPECT_FALSE(prim);
    EXPECT_TRUE(prim.IsDormant());
    EXPECT_EQ(prim.GetSpecType(), SdfSpecType::Unknown);
    EXPECT_FALSE(prim.HasField(SdfFieldKeys().TypeName));
    EXPECT_THROW(handle->GetIdentifier(), std::runtime_error);
    for (const auto& loaded : SdfLayer::GetLoadedLayers()) EXPECT_NE(loaded->GetIdentifier(), identifier);
}

}  // namespace
}  // namespace tovel::usd
