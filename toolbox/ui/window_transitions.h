// The show and hide transitions' arithmetic: the planned time, the step
// counts and the speed factor calibrated after every animation.
#pragma once

#include <cstdint>

enum : int16_t {
  kTransitionNone = 0,
  kTransitionFromTop = 1,
  kTransitionFromLeft = 2,
  kTransitionFromBottom = 4,
  kTransitionFromRight = 5,
  kTransitionFromBottomRight = 6,
  kTransitionFade = 7,
};

// The speed factor G, 1 at start.
extern double gTransitionSpeed;

// Seconds: the speed setting (0 to 100, 100 when the theme has none) times
// 20 / duration, the latter at most 3.
double TransitionPlannedTime(int16_t duration, int16_t speedSetting);
int32_t SlideStepCount(double planned, double speed, int32_t width, int32_t height, int16_t scale);
int32_t FadeStepCount(double planned, double speed, int32_t width, int32_t height, int16_t scale);
// The speed factor after an animation that took elapsed ticks.
double CalibratedSpeed(double speed, uint32_t elapsedTicks, double planned);
