#pragma once
// The filter grids the engines use at their default settings, whose pseudo-inverses are
// designed during the build and compiled in (FilterDesignCore.h, BuiltInPseudoInverses).

// Asks both designers for every default grid, so that their caches hold each matrix.
void DesignDefaultFilterGrids();
