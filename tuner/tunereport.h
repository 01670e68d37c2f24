#pragma once

// The report of `virsalon --tune FILE.wav [--a4 HZ]`: one line for every
// 50 ms of the recording, the last reading made by then,
//
//   SECONDS<TAB>NOTE<TAB>CENTS<TAB>HZ     0.650	E2	-3.2	82.26
//   SECONDS<TAB>-                         0.700	-
//
// SECONDS: the end of the audio the reading has heard, three decimals;
// NOTE as the tuner names it with its octave; CENTS signed with one decimal;
// HZ with two decimals.

#include <QStringList>

#include <span>

namespace tuner {

inline constexpr double ReportStepSeconds = 0.05;

QStringList tuneReport(std::span<const float> mono, double sampleRate, double a4);

} // namespace tuner
