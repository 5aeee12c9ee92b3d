#pragma once

// Who owns a file, where the system keeps that apart from its permission bits. Kept free
// of the toolkit's widgets, like the other platform layers, with one file per platform.

class QFileInfo;

namespace FileOwner {

// Gives the open file `handle` the owner and group of `from`, as far as this process may;
// a file written anew by an administrator then still belongs to the user it belonged to.
void copy(const QFileInfo &from, int handle);

} // namespace FileOwner
