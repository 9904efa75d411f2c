// Whether a name still leads to the file a program holds open.
#pragma once

class QFile;

namespace zel {

// True while file's name leads to the very file it has open (not a link, not a file put in its place after
// the open); false for a file that is not open. Where the system cannot tell (Qt gives no descriptor for
// some Windows files), true: the name was taken by an exclusive create moments before.
bool still_named(const QFile& file);

} // namespace zel
