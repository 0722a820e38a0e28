#include "graphics/stream_graphic.h"

namespace tqmapper {

Ref<MapperPoint> MapperStreamGraphic::Add(float nX, float nY) {
  // From the first step on every failure is trapped, step by step.
  Ref<MapperPoint> point;
  trap([&] { point = make<MapperPoint>(); });
  if (point) {
    trap([&] { point->X(nX); });
    trap([&] { point->Y(nY); });
  }
  // Storing and returning each make the point first if it is still none, so a
  // creation that failed above is retried; such a point stays at (0, 0).
  trap([&] {
    if (!point) point = make<MapperPoint>();
    points_.get().append(Variant(point));
  });
  trap([&] {
    if (!point) point = make<MapperPoint>();
  });
  return point;
}

Variant MapperStreamGraphic::Delete(int16_t nIndex) {
  trap([&] { points_.Delete(Variant(nIndex)); });
  return Variant();
}

}  // namespace tqmapper
