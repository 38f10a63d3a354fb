#pragma once
// The LinLog transform: logarithmic for |v| >> C, linear for |v| << C.

// sign(v) * log10(|v| / C + 1); sign(0) = +1.
double ValueToLinLog(double v, double C);
// sign(t) * (10^|t| - 1) * C: the exact inverse of ValueToLinLog.
double LinLogToValue(double t, double C);
