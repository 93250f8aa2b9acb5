/*
 * Gives each reference kind its fixed lower-case name and writes it to JSON, with null for an
 * absent kind.
 */
#include "reference_filter/reference_kind.hpp"

namespace quorvanta::reference_filter {

std::string_view kind_name(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Branch: return "branch";
    case ReferenceKind::Remote: return "remote";
    case ReferenceKind::Tag: return "tag";
  }
  // Reached only by a value outside the enumerators.
  return "branch";
}

void to_json(Json& json, ReferenceKind kind) { json = kind_name(kind); }

Json optional_kind_json(const std::optional<ReferenceKind>& kind) {
  return kind ? Json(kind_name(*kind)) : Json(nullptr);
}

}  // namespace quorvanta::reference_filter
