#pragma once

// The active area in millimetres (the user measures it; it is not in the
// controller) and the full scale of the controller's coordinates on each
// axis, so that a position converts to millimetres as x * widthMm / xRange.
struct PadGeometry
{
    double widthMm = 0.0;
    double heightMm = 0.0;
    double xRange = 4095.0;
    double yRange = 4095.0;

    bool isValid() const { return widthMm > 0 && heightMm > 0 && xRange > 0 && yRange > 0; }
    double mmPerX() const { return widthMm / xRange; }
    double mmPerY() const { return heightMm / yRange; }
};
