#pragma once
#include <cstdint>

// Conversions between RGB and HSV, HSL (double and single precision), XYZ, L*a*b* and CMYK.
// Pure functions: no engine state, no allocation; results through out-parameters.
// Bytes to fractions multiply by 1/255; fractions to bytes multiply by 255 and truncate.

void RgbToHsv(int32_t r, int32_t g, int32_t b, double& hue, double& saturation, double& value);
void HsvToRgb(double hue, double saturation, double value, uint8_t& r, uint8_t& g, uint8_t& b);

void RgbToHsl(int32_t r, int32_t g, int32_t b, double& hue, double& saturation, double& lightness);
void HslToRgb(double hue, double saturation, double lightness, uint8_t& r, uint8_t& g, uint8_t& b);

// Single precision on normalised channels, for the blend modes and the display.
void RgbToHslF(float r, float g, float b, float& hue, float& saturation, float& lightness);
void HslToRgbF(float hue, float saturation, float lightness, float& r, float& g, float& b);
float HueRamp(float p, float q, float hue);

void RgbToXyz(int32_t r, int32_t g, int32_t b, double& x, double& y, double& z);
void XyzToLab(double x, double y, double z, double& l, double& a, double& bb);
void RgbToLab(int32_t r, int32_t g, int32_t b, double& l, double& a, double& bb);
void LabToXyz(double l, double a, double bb, double& x, double& y, double& z);
void XyzToRgb(double x, double y, double z, uint8_t& r, uint8_t& g, uint8_t& b);
void LabToRgb(double l, double a, double bb, uint8_t& r, uint8_t& g, uint8_t& b);

void CmyToCmyk(double c, double m, double y, double& C, double& M, double& Y, double& K);
void RgbToCmyk(int32_t r, int32_t g, int32_t b, double& C, double& M, double& Y, double& K);
void CmyToRgb(double c, double m, double y, uint8_t& r, uint8_t& g, uint8_t& b);
void CmykToRgb(double C, double M, double Y, double K, uint8_t& r, uint8_t& g, uint8_t& b);
