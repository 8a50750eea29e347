/*
 * Supplies a fixed list of 32 tracks, built once and handed out by const reference.
 */
#include "service/players/Playlist.h"

namespace zimsvc {

// Every call returns the same vector, which lives until the program's statics are destroyed.
// SimulatedPlayer takes its tracks by value, so passing this list to it makes a copy that the
// player may adjust.
const std::vector<Track>& builtInPlaylist()
{
    // Built on the first call; the language makes concurrent first callers wait until it is ready.
    // The last field is whole seconds, which SimulatedPlayer::durationMs() multiplies by 1000, so
    // 214 becomes 214000 ms. The final row is the only one longer than an hour: 3725 s is 1:02:05.
    static const std::vector<Track> tracks = {
        {"The Velvet Lanterns", "Harbour Lights at Noon", 214},
        {"Mira Calloway", "Paper Boats", 187},
        {"Northbound Static", "Signal Fires", 243},
        {"The Quiet Orchards", "Apple Season", 198},
        {"Juno Marsh", "Glass Stairs", 231},
        {"Copper Satellite", "Orbit of Small Things", 276},
        {"Elsie Brandt", "Winter Telegram", 162},
        {"The Dune Cartographers", "Maps Without Roads", 305},
        {"Rafael Oyelaran", "Lagos Overpass", 219},
        {"Hollow Bell Choir", "Evensong for Trains", 254},
        {"Petra Lindqvist", "Salt on the Window", 201},
        {"Midnight Ferris", "Slow Wheel", 188},
        {"The Amber Tides", "Low Water Mark", 226},
        {"Kasimir Vale", "Sixteen Lamps", 173},
        {"Blue Heron Union", "River Parliament", 297},
        {"Odessa Wren", "Tin Roof Rain", 209},
        {"The Lantern Keepers", "Night Shift", 235},
        {"Soren Achterberg", "Polder Song", 192},
        {"Violet Meridian", "Second Sunrise", 248},
        {"Greyfield Motors", "Engine of Tuesday", 183},
        {"Ines Carvalho", "Tram 28 at Dusk", 221},
        {"The Paper Cranes", "Fold and Fly", 167},
        {"Dmitri Falk", "Birch Road Waltz", 262},
        {"Saltmarsh Radio", "Frequency Drift", 239},
        {"Lotte Sandoval", "Cinnamon Hours", 204},
        {"The Ninth Arcade", "Coin Return", 178},
        {"Amara Okafor", "Red Clay Letters", 246},
        {"Tidewater Assembly", "Breakwater", 283},
        {"Felix Moravec", "Clockmaker's Daughter", 215},
        {"Cobalt Hearts Society", "Neon Almanac", 229},
        {"The Wandering Ferns", "Greenhouse Radio", 196},
        {"Yusra Belhadj", "Desert Postcards", 3725},
    };
    return tracks;
}

}  // namespace zimsvc
