// The only translation unit built with -mavx2 (and without FMA: -mavx2 does not
// enable it, and -ffp-contract=off forbids contraction anyway). Every lane performs
// the operations of the plain loop in PathScans.cpp in the same order: IEEE
// addition, subtraction, multiplication, division and square root are correctly
// rounded in AVX2 as in scalar code, so each lane's value is the plain loop's to the
// last bit. The comparisons are the ordered, quiet ones (false for NaN), as the
// plain loop's `<` and `>` are.
//
// Four consecutive points are loaded as two registers of (distance, ground) pairs
// and split into a register of distances and one of grounds; the split leaves the
// points in lane order 0, 2, 1, 3, which changes nothing per lane, and each lane
// carries its point's index, so the reduction picks the lowest index among equal
// values whatever the lane.
//
// Includes only <immintrin.h>, <cstdint> and the plain-number interface (see
// PathScansAvx2.h for why).

#include "core/engine/scan/PathScansAvx2.h"

#include <immintrin.h>

#include <cstdint>

namespace vantorel::scan::avx2 {
namespace {

constexpr double largestDouble = 1.7976931348623157e308;

// Lane order after the split of two (distance, ground) pair registers.
inline __m256d laneOffsets() { return _mm256_set_pd(3.0, 1.0, 2.0, 0.0); }

inline void loadPoints(const double* pointPairs, std::int64_t i, __m256d& distance, __m256d& ground) {
  const __m256d first = _mm256_loadu_pd(pointPairs + 2 * i);       // d_i g_i d_i+1 g_i+1
  const __m256d second = _mm256_loadu_pd(pointPairs + 2 * i + 4);  // d_i+2 g_i+2 d_i+3 g_i+3
  distance = _mm256_unpacklo_pd(first, second);                    // d_i d_i+2 d_i+1 d_i+3
  ground = _mm256_unpackhi_pd(first, second);
}

// The best lane: `better(a, b)` says a beats b; among equal values the lowest index.
template <bool lowest>
Extreme reduce(__m256d values, __m256d indices, double none) {
  alignas(32) double value[4];
  alignas(32) double index[4];
  _mm256_store_pd(value, values);
  _mm256_store_pd(index, indices);
  Extreme best{none, -1};
  for (int lane = 0; lane < 4; ++lane) {
    if (index[lane] < 0.0) continue;
    const auto laneIndex = static_cast<std::int64_t>(index[lane]);
    const bool beats = lowest ? value[lane] < best.value : value[lane] > best.value;
    if (best.index < 0 || beats || (value[lane] == best.value && laneIndex < best.index)) {
      best = {value[lane], laneIndex};
    }
  }
  return best;
}

// `op` (max or min) over the four lanes, in every lane.
template <class Op>
inline __m256d acrossLanes(__m256d v, Op op) {
  v = op(v, _mm256_permute2f128_pd(v, v, 0x01));
  return op(v, _mm256_permute_pd(v, 0x5));
}

}  // namespace

Extreme clearanceBody(const double* pointPairs, std::int64_t from, std::int64_t groups, double bulgeDivisorMeters,
                      double totalDistanceMeters, double transmitterHeightASL, double receiverHeightASL,
                      double wavelengthMeters) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d hundred = _mm256_set1_pd(100.0);
  const __m256d divisor = _mm256_set1_pd(bulgeDivisorMeters);
  const __m256d total = _mm256_set1_pd(totalDistanceMeters);
  const __m256d hTx = _mm256_set1_pd(transmitterHeightASL);
  const __m256d rise = _mm256_set1_pd(receiverHeightASL - transmitterHeightASL);
  const __m256d lambda = _mm256_set1_pd(wavelengthMeters);
  const __m256d step = _mm256_set1_pd(4.0);

  __m256d worst = _mm256_set1_pd(largestDouble);
  __m256d worstIndex = _mm256_set1_pd(-1.0);
  __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(from)), laneOffsets());
  for (std::int64_t group = 0; group < groups; ++group) {
    __m256d d1;
    __m256d ground;
    loadPoints(pointPairs, from + 4 * group, d1, ground);
    const __m256d d2 = _mm256_sub_pd(total, d1);
    const __m256d sum = _mm256_add_pd(d1, d2);
    __m256d counts = _mm256_and_pd(_mm256_cmp_pd(d1, zero, _CMP_GT_OQ), _mm256_cmp_pd(d2, zero, _CMP_GT_OQ));
    counts = _mm256_and_pd(counts, _mm256_cmp_pd(sum, zero, _CMP_GT_OQ));
    const __m256d obstruction = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(d1, d2), divisor), ground);
    const __m256d r = _mm256_sqrt_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(lambda, d1), d2), sum));
    counts = _mm256_and_pd(counts, _mm256_cmp_pd(r, zero, _CMP_GT_OQ));
    const __m256d line = _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(d1, total), rise), hTx);
    const __m256d clearance = _mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(line, obstruction), r), hundred);
    const __m256d better = _mm256_and_pd(counts, _mm256_cmp_pd(clearance, worst, _CMP_LT_OQ));
    worst = _mm256_blendv_pd(worst, clearance, better);
    worstIndex = _mm256_blendv_pd(worstIndex, index, better);
    index = _mm256_add_pd(index, step);
  }
  return reduce<true>(worst, worstIndex, largestDouble);
}

Extreme edgeBody(const double* pointPairs, std::int64_t from, std::int64_t groups, double bulgeDivisorMeters,
                 double lowDistanceMeters, double highDistanceMeters, double lowHeightASL, double highHeightASL) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d divisor = _mm256_set1_pd(bulgeDivisorMeters);
  const __m256d dLo = _mm256_set1_pd(lowDistanceMeters);
  const __m256d dHi = _mm256_set1_pd(highDistanceMeters);
  const __m256d span = _mm256_set1_pd(highDistanceMeters - lowDistanceMeters);
  const __m256d hLo = _mm256_set1_pd(lowHeightASL);
  const __m256d rise = _mm256_set1_pd(highHeightASL - lowHeightASL);
  const __m256d step = _mm256_set1_pd(4.0);

  __m256d best = _mm256_set1_pd(-largestDouble);
  __m256d bestIndex = _mm256_set1_pd(-1.0);
  __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(from)), laneOffsets());
  for (std::int64_t group = 0; group < groups; ++group) {
    __m256d distance;
    __m256d ground;
    loadPoints(pointPairs, from + 4 * group, distance, ground);
    const __m256d d1 = _mm256_sub_pd(distance, dLo);
    const __m256d d2 = _mm256_sub_pd(dHi, distance);
    const __m256d counts =
        _mm256_and_pd(_mm256_cmp_pd(d1, zero, _CMP_GT_OQ), _mm256_cmp_pd(d2, zero, _CMP_GT_OQ));
    const __m256d bulged = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(d1, d2), divisor), ground);
    const __m256d line = _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(d1, span), rise), hLo);
    const __m256d h = _mm256_sub_pd(bulged, line);
    const __m256d better = _mm256_and_pd(counts, _mm256_cmp_pd(h, best, _CMP_GT_OQ));
    best = _mm256_blendv_pd(best, h, better);
    bestIndex = _mm256_blendv_pd(bestIndex, index, better);
    index = _mm256_add_pd(index, step);
  }
  return reduce<false>(best, bestIndex, -largestDouble);
}

TwoExtremes twoHighestBody(const double* distances, const double* intercepts, std::int64_t from, std::int64_t groups,
                           double originDistanceMeters, double slope) {
  const __m256d x0 = _mm256_set1_pd(originDistanceMeters);
  const __m256d s = _mm256_set1_pd(slope);
  const __m256d step = _mm256_set1_pd(4.0);

  // Per lane the highest value and its index, and the highest of the lane's others.
  // max and min return their second operand when either is not a number, so such a
  // value leaves both unchanged; the strict comparison keeps the lower index on ties.
  __m256d best = _mm256_set1_pd(-largestDouble);
  __m256d bestIndex = _mm256_set1_pd(-1.0);
  __m256d second = _mm256_set1_pd(-largestDouble);
  __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(from)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
  for (std::int64_t group = 0; group < groups; ++group) {
    const std::int64_t i = from + 4 * group;
    const __m256d value =
        _mm256_add_pd(_mm256_loadu_pd(intercepts + i), _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(distances + i), x0), s));
    bestIndex = _mm256_blendv_pd(bestIndex, index, _mm256_cmp_pd(value, best, _CMP_GT_OQ));
    second = _mm256_max_pd(_mm256_min_pd(best, value), second);
    best = _mm256_max_pd(value, best);
    index = _mm256_add_pd(index, step);
  }
  // Across the lanes, in registers: the highest value; the lowest index among the
  // lanes holding it (every lane that kept a value has a distinct index, the others
  // index -1 and the lowest value); and the highest of everything else, the other
  // lanes' bests included.
  const __m256d highest = acrossLanes(best, [](__m256d a, __m256d b) { return _mm256_max_pd(a, b); });
  const __m256d holds = _mm256_and_pd(_mm256_cmp_pd(best, highest, _CMP_EQ_OQ),
                                      _mm256_cmp_pd(bestIndex, _mm256_setzero_pd(), _CMP_GE_OQ));
  const __m256d lowestIndex = acrossLanes(_mm256_blendv_pd(_mm256_set1_pd(largestDouble), bestIndex, holds),
                                          [](__m256d a, __m256d b) { return _mm256_min_pd(a, b); });
  const __m256d winner = _mm256_and_pd(holds, _mm256_cmp_pd(bestIndex, lowestIndex, _CMP_EQ_OQ));
  const __m256d others = _mm256_max_pd(second, _mm256_blendv_pd(best, _mm256_set1_pd(-largestDouble), winner));
  const double secondHighest =
      _mm256_cvtsd_f64(acrossLanes(others, [](__m256d a, __m256d b) { return _mm256_max_pd(a, b); }));
  const double lowest = _mm256_cvtsd_f64(lowestIndex);
  if (!(lowest < largestDouble)) return {-largestDouble, -1, -largestDouble};
  return {_mm256_cvtsd_f64(highest), static_cast<std::int64_t>(lowest), secondHighest};
}

}  // namespace vantorel::scan::avx2
