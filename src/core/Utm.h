#pragma once
// Plan coordinates are UTM metres (x = easting, y = northing) in the program-wide signed zone:
// positive north of the equator, negative south of it.
#include <string>
#include <vector>

namespace qelt
{

// The zone of plan coordinates until the user picks one; the line's zone is saved with the main
// project.
inline constexpr int DefaultUtmZone = 30;

inline constexpr int UtmZoneMin = -60;
inline constexpr int UtmZoneMax = 60;

// The largest map coordinate (m) of a plan trace that a file may give.
inline constexpr double MaxPlanCoordinate = 1e8;

// Inverse transverse Mercator series on WGS84: UTM metres of the zone to degrees. No range
// check and no normalisation of the longitude.
void UtmToLatLon(int zone, double &latitude, double &longitude, double northing, double easting);

// The country list of the zone dialog (entry 0 "Not available") and the zone proposed for
// each entry (entry 0's 30 is never applied).
const std::vector<std::string> &UtmCountryNames();
const std::vector<int> &UtmZoneTable();

// The zone after choosing country entry index: the table's zone, or current for entry 0 and
// indices outside the list.
int ZoneForCountry(int index, int current);

// The zone picked on the world map at axis values x (zone columns, 0.5..60.5) and y
// (latitude): the nearest zone clamped to 1..60, negative below the equator.
int ZoneFromMapPoint(double x, double y);

} // namespace qelt
