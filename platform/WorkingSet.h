#pragma once

#include <cstddef>

// The memory a long-running view holds without using it. Starting a view touches much that it
// never needs again: the graphics driver's shader compiler (on a software renderer, a whole
// compiler's code), the toolkit's start-up, pictures decoded once. Once the live scene is up,
// that is handed back to the system, as a well-behaved program that runs all night should:
// code stays in the system's file cache and comes back at its next use, freed heap goes back
// to the system. What is in use comes back at the next frame; nothing the program holds is
// lost.
namespace WorkingSet {

// Hands back what the process holds but does not use now; returns the bytes it gave back as
// far as the system tells (0 where it does not).
std::size_t trim();

// Trims again where the process holds more than this many bytes beyond what it held after its
// last trim: what the driver builds later (code for a new way of drawing a frame) brings its
// compiler's pages back with it. Returns the bytes given back.
std::size_t trimIfGrownBy(std::size_t bytes);

// The bytes the process holds in memory now, where the system tells (0 where it does not).
std::size_t residentBytes();

} // namespace WorkingSet
