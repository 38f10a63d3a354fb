/*
 * Converts UTM grid coordinates to latitude and longitude on the ellipsoid given by a and e2,
 * using the inverse transverse Mercator series. It also supplies a country list and a zone table
 * for picking a zone. Zones are signed, a negative zone meaning the southern hemisphere:
 * UtmToLatLon reads the sign, and ZoneFromMapPoint sets it from y. ZoneForCountry looks up an
 * index in the zone table and keeps the caller's zone when the index has no entry.
 */
#include "core/Utm.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

void UtmToLatLon(int zone, double &latitude, double &longitude, double northing, double easting)
{
    constexpr double a = 6378137.0;
    constexpr double e2 = 0.00669438;
    constexpr double k0 = 0.9996;
    constexpr double ep2 = 0.006739496752268451; // e2 / (1 - e2)
    constexpr double pi = 3.14159265358979323846;

    // Easting is measured from the 500,000 m false easting at the central meridian.
    const double x = easting - 500000.0;
    // For a southern zone the 10,000,000 m false northing is removed, so y is negative south of
    // the equator.
    const double y = zone < 0 ? northing - 10000000.0 : northing;
    // Central meridian of the zone in degrees: zone 33 or -33 gives 32 * 6 - 180 + 3 = 15.
    const double lon0 = (std::abs(zone) - 1) * 6.0 - 180.0 + 3.0;

    // Footpoint latitude: the meridian arc length y / k0 becomes the rectifying latitude mu. The
    // series in e1 then turns it into phi1, the latitude on the central meridian with that arc
    // length.
    const double m = y / k0;
    const double mu = m / 6367449.1459450566; // a (1 - e2/4 - 3e4/64 - 5e6/256)
    const double r = std::sqrt(1.0 - e2);
    const double e1 = (1.0 - r) / (1.0 + r);
    const double e1p2 = e1 * e1, e1p3 = e1p2 * e1, e1p4 = e1p3 * e1;
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1p3 / 32.0) * PortableSin(2.0 * mu) +
                        (21.0 * e1p2 / 16.0 - 55.0 * e1p4 / 32.0) * PortableSin(4.0 * mu) +
                        (151.0 * e1p3 / 96.0) * PortableSin(6.0 * mu);

    // Radii of curvature at phi1: n1 across the meridian and r1 along it, both from w = 1 - e2
    // sin² phi1.
    const double s = PortableSin(phi1), c = PortableCos(phi1), t = PortableTan(phi1);
    const double w = 1.0 - e2 * s * s;
    const double n1 = a / std::sqrt(w);
    const double t1 = t * t;
    const double c1 = ep2 * c * c;
    const double r1 = 6335439.32722994 / PortablePow(w, 1.5); // a (1 - e2)
    // d is the scaled distance from the central meridian. At easting 500,000 it is 0, so phi
    // equals phi1 and the longitude is the central meridian.
    const double d = x / (n1 * k0);
    const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d;

    // phi corrects phi1 by an even series in d up to d^6; lam is an odd series up to d^5, divided
    // by cos phi1.
    const double phi =
        phi1 -
        (n1 * t / r1) *
            (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2) * d4 / 24.0 +
             (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2 - 3.0 * c1 * c1) * d6 / 720.0);
    const double lam =
        (d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
         (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2 + 24.0 * t1 * t1) * d5 / 120.0) /
        c;
    latitude = phi * 180.0 / pi;
    longitude = lon0 + lam * 180.0 / pi;
}

const std::vector<std::string> &UtmCountryNames()
{
    // Built once on the first call and shared by every later caller. Index 0 is the no-country
    // entry that ZoneForCountry refuses.
    static const std::vector<std::string> names{
        "Not available",
        "Albania",
        "Algeria",
        "Andorra",
        "Angola",
        "Argentina",
        "Armenia",
        "Australia",
        "Austria",
        "Azerbaijan",
        "Bahamas",
        "Bahrain",
        "Bangladesh",
        "Barbados",
        "Belarus",
        "Belgium",
        "Belize",
        "Benin",
        "Bermuda",
        "Bhutan",
        "Bolivia",
        "Bosnia and Herzegovina",
        "Botswana",
        "Brazil",
        "Brunei",
        "Bulgaria",
        "Burkina Faso",
        "Burundi",
        "Cambodia",
        "Cameroon",
        "Canada",
        "Central African Republic",
        "Chad",
        "Chile",
        "China",
        "Colombia",
        "Costa Rica",
        "Cote dIvoire",
        "Croatia",
        "Cuba",
        "Cyprus",
        "Czech Republic",
        "Democratic Republic of the Congo",
        "Denmark",
        "Dominica",
        "Dominican Republic",
        "Ecuador",
        "Egypt",
        "El Salvador",
        "Equatorial Guinea",
        "Eritrea",
        "Estonia",
        "Ethiopia",
        "Faroe Islands",
        "Finland",
        "France",
        "Gabon",
        "Georgia",
        "Germany",
        "Ghana",
        "Gibraltar",
        "Greece",
        "Greenland",
        "Grenada",
        "Guatemala",
        "Guinea",
        "Guyana",
        "Haiti",
        "Honduras",
        "Hong Kong",
        "Hungary",
        "Iceland",
        "India",
        "Indonesia",
        "Iran",
        "Iraq",
        "Ireland",
        "Israel",
        "Italy",
        "Jamaica",
        "Japan",
        "Jordan",
        "Kazakhstan",
        "Kenya",
        "Kosovo",
        "Kuwait",
        "Kyrgyzstan",
        "Laos",
        "Latvia",
        "Lebanon",
        "Liberia",
        "Libya",
        "Liechtenstein",
        "Lithuania",
        "Luxembourg",
        "Macedonia",
        "Madagascar",
        "Malawi",
        "Malaysia",
        "Maldives",
        "Mali",
        "Malta",
        "Mauritania",
        "Mauritius",
        "Mexico",
        "Moldova",
        "Monaco",
        "Mongolia",
        "Montenegro",
        "Morocco",
        "Mozambique",
        "Namibia",
        "Nepal",
        "Netherlands",
        "New Zealand",
        "Nicaragua",
        "Niger",
        "Nigeria",
        "Norfolk Island",
        "Norway",
        "Oman",
        "Pakistan",
        "Panama",
        "Paraguay",
        "Peru",
        "Philippines",
        "Poland",
        "Portugal",
        "Puerto Rico",
        "Qatar",
        "Republic of Congo",
        "Romania",
        "Russia",
        "Rwanda",
        "Samoa",
        "Saudi Arabia",
        "Senegal",
        "Serbia",
        "Singapore",
        "Slovakia",
        "Slovenia",
        "South Africa",
        "South Korea",
        "South Sudan",
        "Spain",
        "Sri Lanka",
        "Sudan",
        "Sweden",
        "Switzerland",
        "Syria",
        "Taiwan",
        "Tajikistan",
        "Tanzania",
        "Thailand",
        "Togo",
        "Trinidad and Tobago",
        "Tunisia",
        "Turkey",
        "Turkmenistan",
        "Uganda",
        "Ukraine",
        "United Arab Emirates",
        "United Kingdom",
        "United States",
        "Uruguay",
        "Uzbekistan",
        "Venezuela",
        "Vietnam",
        "Yemen",
        "Zambia",
        "Zimbabwe",
    };
    return names;
}

const std::vector<int> &UtmZoneTable()
{
    // Hong Kong lies in zone 50 north.
    static const std::vector<int> zones{
        30,  34,  31,  31,  -33, -21, 38, -55, 33,  39,  18,  39, 46,  21, 35,  31,  16,  31,  20,
        45,  -19, 34,  -35, -23, 50,  34, 30,  -35, 48,  32,  18, 34,  33, -19, 50,  18,  16,  30,
        33,  17,  36,  33,  -33, 33,  20, 19,  -17, 36,  16,  32, 37,  35, 37,  29,  35,  31,  32,
        38,  33,  30,  30,  34,  22,  20, 15,  28,  21,  18,  16, 50,  34, 27,  43,  -48, 39,  38,
        29,  36,  33,  18,  54,  36,  42, -37, 34,  38,  43,  48, 35,  36, 29,  33,  32,  35,  32,
        34,  -38, -36, 47,  43,  29,  33, 28,  -40, 14,  35,  32, 48,  34, 29,  -36, -33, 45,  31,
        -60, 16,  31,  32,  -58, 32,  40, 43,  17,  -21, -18, 51, 34,  29, 19,  39,  -33, 35,  37,
        -36, -2,  38,  28,  34,  48,  33, 33,  -35, 52,  36,  30, 44,  36, 34,  32,  37,  51,  42,
        -37, 47,  31,  20,  32,  36,  40, 36,  36,  40,  30,  18, -21, 42, 19,  48,  38,  -35, -36,
    };
    return zones;
}

int ZoneForCountry(int index, int current)
{
    const auto &zones = UtmZoneTable();
    // Index 0 and indices past the table return current unchanged.
    if (index <= 0 || index >= int(zones.size()))
        return current;
    // The entry carries its hemisphere in its sign.
    return zones[std::size_t(index)];
}

int ZoneFromMapPoint(double x, double y)
{
    int zone = 1;
    // A non-finite x leaves zone 1. Otherwise x rounds to the nearest integer and clamps into
    // 1..60: 33.4 gives 33 and 75 gives 60.
    if (std::isfinite(x))
        zone = int(std::clamp(std::nearbyint(x), 1.0, 60.0));
    // A y of exactly 0 counts as north.
    return y >= 0.0 ? zone : -zone;
}

} // namespace qelt
