#pragma once

// Whether a folder belongs to the system's installed software. A program that lies in one
// keeps no files beside itself, whoever runs it: an administrator could write there, and a
// settings file or log left in /usr by one would be no package's and would stay for good.

#include <QString>

namespace SystemFolder {

// `folder` or any folder above it is one of the system's, links followed.
bool holds(const QString &folder);

} // namespace SystemFolder
