#pragma once
// A visitor made of several lambdas, for std::visit:
//   std::visit(support::Overloaded{[](const A&) {...}, [](const B&) {...}}, value);

namespace quorvanta::support {

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 16).
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace quorvanta::support
