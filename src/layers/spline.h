#pragma once

// Points of the last three-point spline. Filled in when that work is built.
struct SplinePoints {
};
