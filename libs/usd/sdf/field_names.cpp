#include "libs/usd/sdf/field_names.hpp"

#include <bit>
#include <vector>

#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {
namespace {

// A name missing here only costs the lists holding it their compact form.
constexpr TfToken SdfFieldKeysType::*kFieldKeys[] = {
    &SdfFieldKeysType::Active,           &SdfFieldKeysType::ApiSchemas,          &SdfFieldKeysType::AssetInfo,
    &SdfFieldKeysType::ClipSets,         &SdfFieldKeysType::Clips,               &SdfFieldKeysType::ColorSpace,
    &SdfFieldKeysType::Comment,          &SdfFieldKeysType::ConnectionPaths,     &SdfFieldKeysType::Custom,
    &SdfFieldKeysType::CustomData,       &SdfFieldKeysType::CustomLayerData,     &SdfFieldKeysType::Default,
    &SdfFieldKeysType::DefaultPrim,      &SdfFieldKeysType::DisplayGroup,        &SdfFieldKeysType::DisplayName,
    &SdfFieldKeysType::Documentation,    &SdfFieldKeysType::ElementSize,         &SdfFieldKeysType::EndTimeCode,
    &SdfFieldKeysType::ExpressionVariables, &SdfFieldKeysType::FramePrecision,   &SdfFieldKeysType::FramesPerSecond,
    &SdfFieldKeysType::Hidden,           &SdfFieldKeysType::InheritPaths,        &SdfFieldKeysType::Instanceable,
    &SdfFieldKeysType::Interpolation,    &SdfFieldKeysType::Kind,                &SdfFieldKeysType::LayerRelocates,
    &SdfFieldKeysType::MetersPerUnit,    &SdfFieldKeysType::Owner,               &SdfFieldKeysType::Payload,
    &SdfFieldKeysType::Permission,       &SdfFieldKeysType::PrefixSubstitutions, &SdfFieldKeysType::PrimOrder,
    &SdfFieldKeysType::PropertyOrder,    &SdfFieldKeysType::References,          &SdfFieldKeysType::Relocates,
    &SdfFieldKeysType::SessionOwner,     &SdfFieldKeysType::Specializes,         &SdfFieldKeysType::Specifier,
    &SdfFieldKeysType::StartTimeCode,    &SdfFieldKeysType::SubLayerOffsets,     &SdfFieldKeysType::SubLayers,
    &SdfFieldKeysType::SuffixSubstitutions, &SdfFieldKeysType::SymmetryArguments, &SdfFieldKeysType::SymmetryFunction,
    &SdfFieldKeysType::TargetPaths,      &SdfFieldKeysType::TimeCodesPerSecond,  &SdfFieldKeysType::TimeSamples,
    &SdfFieldKeysType::TypeName,         &SdfFieldKeysType::UpAxis,              &SdfFieldKeysType::Variability,
    &SdfFieldKeysType::VariantSelection, &SdfFieldKeysType::VariantSetNames,
};
constexpr TfToken SdfChildrenKeysType::*kChildrenKeys[] = {
    &SdfChildrenKeysType::PrimChildren,
    &SdfChildrenKeysType::PropertyChildren,
    &SdfChildrenKeysType::VariantSetChildren,
    &SdfChildrenKeysType::VariantChildren,
};

// Names by id, and an open-addressing table from name to id (a quarter
// full, so a lookup of a name without an id ends at once, mostly).
struct Table {
    std::vector<TfToken> names;
    struct Slot {
        TfToken name;
        std::uint16_t id = SdfFieldNameIds::kNone;
    };
    std::vector<Slot> slots;
    unsigned shift = 0;

    Table() {
        for (auto key : kFieldKeys) names.push_back(SdfFieldKeys().*key);
        for (auto key : kChildrenKeys) names.push_back(SdfChildrenKeys().*key);
        std::size_t size = std::bit_ceil(names.size() * 4);
        slots.resize(size);
        shift = 64 - unsigned(std::countr_zero(size));
        for (std::size_t id = 0; id < names.size(); ++id) {
            std::size_t slot = home(names[id]);
            while (slots[slot].id != SdfFieldNameIds::kNone) {
                if (slots[slot].name == names[id]) break;  // listed twice: the first id stands
                slot = (slot + 1) & (size - 1);
            }
            if (slots[slot].id == SdfFieldNameIds::kNone) slots[slot] = {names[id], std::uint16_t(id)};
        }
    }
    std::size_t home(const TfToken& name) const {
        return std::size_t((std::uint64_t(TfTokenHash()(name)) * 0x9e3779b97f4a7c15ull) >> shift);
    }
};

const Table& table() {
    static const Table* const instance = new Table();  // never destroyed: layers may outlive statics
    return *instance;
}

}  // namespace

std::uint16_t SdfFieldNameIds::Find(const TfToken& name) {
    const Table& t = table();
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t slot = t.home(name);; slot = (slot + 1) & mask) {
        const Table::Slot& s = t.slots[slot];
        if (s.id == kNone || s.name == name) return s.id;
    }
}

const TfToken& SdfFieldNameIds::Name(std::uint16_t id) { return table().names[id]; }

}  // namespace tovel::usd
