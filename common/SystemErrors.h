// What the operating system says of a failed file or device operation, as the user reads it: in
// Bulgarian. The toolkit words a few errors itself, in its translation when that is loaded; the
// system words the rest in its own language, English on most machines.
#pragma once

#include <QString>

// `systemText` (a QFile's errorString(), a strerror()) in Bulgarian for the common errors: a
// missing file, no permission, a full disk, a folder for a file, a busy device, a read-only file
// system and a few more; any other as the system words it.
QString SystemErrorInBulgarian(const QString& systemText);
