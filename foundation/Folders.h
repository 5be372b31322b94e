#pragma once

#include "foundation/String.h"

// Where the program's files live. What the program delivers (lang/, images/,
// sounds/, smiles/, lang.txt, sip.txt, dest.txt, smiles.txt) is read from the
// assets folder; what it writes (settings, server caches, history/, avatars/,
// image_cache/, conferences.txt, reports) lives in the user folder. Every
// folder path ends in '/'. The folders of written files are created (mode
// 0700) when a function names them and they are missing.

// The delivered files: the folder set by SetAssetsFolder, else
// $ZELVORANT_ASSETS, else the folder the build was configured with.
String AssetsFolder();
// The user's files: the folder set by SetUserFolder, else $ZELVORANT_HOME,
// else $XDG_DATA_HOME/zelvorant/ (~/.local/share/zelvorant/ without it).
String UserFolder();

// The user's own home folder ($HOME, else the account's), where file
// choosers start when nothing was chosen before.
String HomeFolder();

// Command-line choices; the empty text goes back to the default. Called at
// start-up (and by tests) before any other thread reads the folders.
void SetAssetsFolder(const String& folder);
void SetUserFolder(const String& folder);

// The folder of settings.txt, the server caches, conferences.txt and
// reports: the user folder. Delivered files are under AssetsFolder().
String ProgramFolder();
String HistoryFolder();     // user folder + "history/"
String AvatarsFolder();     // user folder + "avatars/"
String ImageCacheFolder();  // user folder + "image_cache/"
String SoundsFolder();      // assets + "sounds/"
String SmilesFolder();      // assets + "smiles/"
String ImagesFolder();      // assets + "images/"
String LangFolder();        // assets + "lang/"

// How many times this process asked the system to create a folder.
int FolderCreations();

// Path parts, with '/' as the separator.
// The path up to and including its last '/'; empty when it has none.
String DirectoryOfPath(const String& path);
// The text after the last '/'; empty when it has none.
String FileNameOfPath(const String& path);
// The folder above the path's folder, with its trailing '/' (a step up).
String ParentDirectory(const String& path);
