#pragma once

#include "foundation/String.h"

class Image;

// Every icon of the user interface by its image id (0-223), cut from the PNG
// files of the images folder on first use and kept for the whole run. Ids
// that no file fills, and every id of a missing or undecodable file, give
// null; callers draw nothing then. UI thread only.
constexpr int ImageTableSize = 224;

// The picture of id, loading the table on the first call; null for an id
// outside 0-223 or a slot no file filled. Not owned by the caller.
Image* GetImage(int id);
// Fills the table from ImagesFolder(); the status icons come scaled through
// the image cache folder (status-NxN.png).
void LoadImages();
// Drops the table; the next GetImage loads it again.
void UnloadImages();

// The two status-icon sizes; set before the table is loaded. Unset, they
// follow the small font: small = max(16, its height), large = twice its height.
void SetStatusIconSizes(int small, int large);
int StatusIconSmall();
int StatusIconLarge();
// The cache file that holds status.png scaled to size by size tiles.
String StatusCacheName(int size);
