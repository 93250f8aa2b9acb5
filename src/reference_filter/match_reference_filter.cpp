/*
 * Applies parsed filter terms to one reference. Terms fall into three groups, namely focused
 * terms, location terms and plain name terms, and each loop skips the groups that are not its own.
 * Within the name group and the location group, positive terms are alternatives and a single
 * negated hit refuses; a reference must satisfy both groups to be listed. Focused terms are
 * answered separately and do not narrow the list.
 */
#include <algorithm>

#include "reference_filter/reference_filter.hpp"

namespace quorvanta::reference_filter {
namespace {

// A positive or focused location term's test.
bool location_holds(std::string_view value, const ReferenceLocation& location) {
  if (value == "local") return location.local_only;
  if (value == "remote" || value == "remotes") return location.on_remote;
  return location.remote_names.contains(std::string(value));
}

// A negated location term's test: true when the term refuses the reference.
bool location_refuses(std::string_view value, const ReferenceLocation& location) {
  if (value == "local") return location.local_only;
  // This is deliberately not the opposite of location_holds. A branch that exists both locally and
  // on origin satisfies "at:origin", yet "-at:origin" keeps it, because it is not remote_only.
  if (value == "remote" || value == "remotes") return location.remote_only;
  return location.remote_only && location.remote_names.contains(std::string(value));
}

}  // namespace

bool CompiledReferenceFilterTerm::matches(ReferenceKind kind, std::string_view name) const {
  if (!selector) return matcher.matches(name);
  switch (*selector) {
    case ReferenceKind::Tag: return kind == ReferenceKind::Tag && matcher.matches(name);
    case ReferenceKind::Remote: return kind == ReferenceKind::Remote && matcher.matches(name);
    case ReferenceKind::Branch: {
      if (kind == ReferenceKind::Tag) return false;
      if (matcher.matches(name)) return true;
      // A remote-tracking branch also answers by its name on the remote.
      const auto slash = name.find('/');
      // For "branch:^main$" the full name "origin/main" fails, then "main" after the first slash
      // matches. Only the first slash is cut, so "origin/fix/a" is tried as "fix/a".
      return kind == ReferenceKind::Remote && slash != std::string_view::npos &&
             matcher.matches(name.substr(slash + 1));
    }
  }
  return false;
}

bool ParsedReferenceFilter::matches(ReferenceKind kind, std::string_view name) const {
  // The default location has no remote names and all flags false, so a positive "at:" term fails
  // here and a negated one refuses nothing.
  return matches_at(kind, name, ReferenceLocation{});
}

bool ParsedReferenceFilter::matches_at(ReferenceKind kind, std::string_view name,
                                       const ReferenceLocation& location) const {
  if (!has_reference_terms) return true;
  // Reference terms were typed but none was accepted, for example only "foo:bar": the list becomes
  // empty instead of unfiltered.
  if (compiled_terms.empty()) return false;
  // all_of is true for an empty range, so the empty case has to be settled before this line.
  if (std::ranges::all_of(compiled_terms, &CompiledReferenceFilterTerm::focused)) return true;

  bool has_inclusion = false;
  bool included = false;
  for (const auto& term : compiled_terms) {
    if (term.focused || term.location) continue;
    if (term.negated) {
      // A negated hit refuses whatever the order of terms, so the loop cannot stop at the first
      // positive match.
      if (term.matches(kind, name)) return false;
    } else {
      has_inclusion = true;
      included = included || term.matches(kind, name);
    }
  }
  // With negated terms alone there is no inclusion to satisfy, and whatever they did not refuse
  // goes on to the location test.
  if (has_inclusion && !included) return false;
  return matches_location_constraints(location);
}

bool ParsedReferenceFilter::matches_location_constraints(const ReferenceLocation& location) const {
  if (compiled_terms.empty()) return true;
  bool has_positive = false;
  bool positive_holds = false;
  for (const auto& term : compiled_terms) {
    if (term.focused || !term.location) continue;
    if (term.negated) {
      if (location_refuses(*term.location, location)) return false;
    } else {
      has_positive = true;
      positive_holds = positive_holds || location_holds(*term.location, location);
    }
  }
  return !has_positive || positive_holds;
}

bool ParsedReferenceFilter::matches_focus(ReferenceKind kind, std::string_view name) const {
  return matches_focus_at(kind, name, ReferenceLocation{});
}

bool ParsedReferenceFilter::matches_focus_at(ReferenceKind kind, std::string_view name,
                                             const ReferenceLocation& location) const {
  // One matching focused term is enough, and without focused terms nothing is picked. Negation is
  // not looked at, because the parser rejects negated focused terms.
  return std::ranges::any_of(compiled_terms, [&](const CompiledReferenceFilterTerm& term) {
    if (!term.focused) return false;
    return term.location ? location_holds(*term.location, location) : term.matches(kind, name);
  });
}

}  // namespace quorvanta::reference_filter
