#pragma once
// What every benchmark measures with: the median of its samples and one
// piece of work timed in milliseconds.

#include <algorithm>
#include <chrono>
#include <vector>

namespace quorvanta::bench {

inline double median(std::vector<double> samples) {
  std::ranges::sort(samples);
  const auto middle = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

template <typename Work>
double timed_ms(Work&& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace quorvanta::bench
