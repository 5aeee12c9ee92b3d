#pragma once

#include <QByteArray>
#include <QString>

// The files the program keeps beside its executable. Without a folder: those of the views
// a test makes in its own process, which take the test executable's folder for theirs.
QString settingsFile(const QString &programFolder = QString());
QString shaderLogFile(const QString &programFolder = QString());

// A file's bytes, or none when it cannot be read.
QByteArray fileContents(const QString &path);

// The colour a settings file holds, read from its text, or an empty text when the path is no
// regular file (a pipe there would block the read). Not through QSettings: it keeps files it
// has read in a cache that it trusts while size and modification time stay the same, and two
// files of one size written within the file system's clock tick look alike to it.
QString storedColor(const QString &path);

// A path beside the test executable for a picture kept for a person to look at; spaces in
// the name become dashes.
QString keptPicturePath(QString name);

// A copy of the program in a folder of its own, so its settings and log are the test's alone.
// Returns the copy's path, or an empty text when it could not be made.
QString copyProgramInto(const QString &folder, const QString &program = QStringLiteral(TARVELIN_BINARY));

// The test's own copy of the built program, made on first use in the test's private home
// folder and gone with it. Tests that run side by side never start the same file, so none
// of them sees another's settings or log beside it.
QString ownProgram();
