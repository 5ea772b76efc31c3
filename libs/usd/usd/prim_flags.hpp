/*
 * Packs yes/no tests on a prim into two bit words, so that checking a prim costs one mask and one
 * compare. Terms name a flag and the state it must have; joining them with && folds each into a
 * predicate, which is then matched against a prim's flag word. The instance proxy choice travels
 * with the predicate but plays no part in matching.
 */
#pragma once

// Prim predicates: conjunctions of prim flags (UsdPrimIsActive &&
// !UsdPrimIsAbstract ...), and whether a traversal walks into instances
// through instance proxies.

#include <cstdint>

namespace tovel::usd {

// An enumerator's position is its bit number (Active is 0, Instance is 7), so reordering changes
// the layout of the flag word.
enum class Usd_PrimFlag : std::uint8_t { Active, Loaded, Model, Group, Defined, Abstract, HasDefiningSpecifier, Instance };

struct Usd_Term {
    Usd_PrimFlag flag;
    bool negated = false;
    Usd_Term operator!() const { return {flag, !negated}; }
};

class Usd_PrimFlagsPredicate {
public:
    Usd_PrimFlagsPredicate() = default;
    Usd_PrimFlagsPredicate(Usd_Term term) { add(term); }
    static Usd_PrimFlagsPredicate Tautology() { return {}; }

    Usd_PrimFlagsPredicate& add(Usd_Term term) {
        mask_ |= bit(term.flag);
        // A later term for a flag already present replaces the earlier one.
        if (!term.negated) values_ |= bit(term.flag);
        else values_ &= ~bit(term.flag);
        return *this;
    }
    // `flags` holds one bit per Usd_PrimFlag.
    bool Matches(std::uint32_t flags) const { return (flags & mask_) == values_; }
    bool IncludeInstanceProxies() const { return proxies_; }
    Usd_PrimFlagsPredicate WithInstanceProxies() const {
        auto p = *this;
        p.proxies_ = true;
        return p;
    }
    static constexpr std::uint32_t bit(Usd_PrimFlag flag) { return 1u << unsigned(flag); }

private:
    // values_ only has bits that are also in mask_, or Matches could never succeed. The default
    // predicate has mask 0x33 and values 0x13: flags 0x17 (Model also set) match, 0x33 (Abstract
    // set) do not.
    std::uint32_t mask_ = 0, values_ = 0;
    bool proxies_ = false;
};

using Usd_PrimFlagsConjunction = Usd_PrimFlagsPredicate;

// The predicate is taken by value, so extending a shared constant leaves it unchanged, and its
// proxy setting carries over.
inline Usd_PrimFlagsPredicate operator&&(Usd_PrimFlagsPredicate p, Usd_Term t) { return p.add(t); }
inline Usd_PrimFlagsPredicate operator&&(Usd_Term a, Usd_Term b) { return Usd_PrimFlagsPredicate(a).add(b); }

inline constexpr Usd_Term UsdPrimIsActive{Usd_PrimFlag::Active};
inline constexpr Usd_Term UsdPrimIsLoaded{Usd_PrimFlag::Loaded};
inline constexpr Usd_Term UsdPrimIsModel{Usd_PrimFlag::Model};
inline constexpr Usd_Term UsdPrimIsGroup{Usd_PrimFlag::Group};
inline constexpr Usd_Term UsdPrimIsDefined{Usd_PrimFlag::Defined};
inline constexpr Usd_Term UsdPrimIsAbstract{Usd_PrimFlag::Abstract};
inline constexpr Usd_Term UsdPrimHasDefiningSpecifier{Usd_PrimFlag::HasDefiningSpecifier};
inline constexpr Usd_Term UsdPrimIsInstance{Usd_PrimFlag::Instance};

// Active, loaded, defined and not abstract.
inline const Usd_PrimFlagsPredicate UsdPrimDefaultPredicate =
    UsdPrimIsActive && UsdPrimIsLoaded && UsdPrimIsDefined && !UsdPrimIsAbstract;
inline const Usd_PrimFlagsPredicate UsdPrimAllPrimsPredicate = Usd_PrimFlagsPredicate::Tautology();

inline Usd_PrimFlagsPredicate UsdTraverseInstanceProxies(Usd_PrimFlagsPredicate predicate) {
    return predicate.WithInstanceProxies();
}
inline Usd_PrimFlagsPredicate UsdTraverseInstanceProxies() { return UsdPrimDefaultPredicate.WithInstanceProxies(); }

}  // namespace tovel::usd
