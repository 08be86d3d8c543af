// The name, version and date of the tessel program, as its banners, headers and files give them.
#ifndef TESSEL_TESSELVERSION_H
#define TESSEL_TESSELVERSION_H

constexpr const char* kTesselName = "tessel";
constexpr const char* kTesselVersion = "3.3.2";
constexpr const char* kTesselDate = "Mar 31 2004";

#endif
