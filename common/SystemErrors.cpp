#include "common/SystemErrors.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace {

struct KnownError {
    std::initializer_list<int> codes; // errno on POSIX, GetLastError() on Windows
    const char* bulgarian;
};

#if defined(Q_OS_WIN)
// From winerror.h: the system's codes, which the toolkit words as the system does.
const KnownError KnownErrors[] = {
    {{2, 3}, "няма такъв файл или папка"},
    {{5}, "достъпът е забранен"},
    {{39, 112}, "дискът е пълен"},
    {{267}, "това е папка, а не файл"},
    {{32, 33}, "файлът се използва от друга програма"},
    {{19}, "носителят е защитен срещу запис"},
    {{80, 183}, "файлът вече съществува"},
    {{206}, "името на файла е твърде дълго"},
    {{123}, "името на файла е неправилно"},
    {{4}, "отворени са твърде много файлове"},
    {{21}, "устройството не е готово"},
    {{1167}, "устройството не е свързано"},
};
#else
const KnownError KnownErrors[] = {
    {{ENOENT}, "няма такъв файл или папка"},
    {{EACCES, EPERM}, "достъпът е забранен"},
    {{ENOSPC}, "дискът е пълен"},
    {{EDQUOT}, "квотата на диска е изчерпана"},
    {{EISDIR}, "това е папка, а не файл"},
    {{ENOTDIR}, "част от пътя не е папка"},
    {{EBUSY, ETXTBSY}, "файлът или устройството е заето"},
    {{EROFS}, "файловата система е само за четене"},
    {{EEXIST}, "файлът вече съществува"},
    {{ENAMETOOLONG}, "името на файла е твърде дълго"},
    {{EMFILE, ENFILE}, "отворени са твърде много файлове"},
    {{EFBIG}, "файлът е твърде голям"},
    {{EIO}, "грешка при четене или запис на устройството"},
    {{ENXIO, ENODEV}, "няма такова устройство"},
    {{ELOOP}, "твърде много символни връзки в пътя"},
};
#endif

} // namespace

QString SystemErrorInBulgarian(const QString& systemText) {
    const QString text = systemText.trimmed();
    // Compared with the toolkit's wording of each code, in its translation when that is loaded,
    // and on POSIX with the system's own, which the toolkit's untranslated wording is; a text
    // taken before the translation was loaded reads the same.
    for (const KnownError& known : KnownErrors)
        for (const int code : known.codes) {
            if (text == qt_error_string(code)) return QString::fromUtf8(known.bulgarian);
#if !defined(Q_OS_WIN)
            if (text == QString::fromLocal8Bit(std::strerror(code)).trimmed()) return QString::fromUtf8(known.bulgarian);
#endif
        }
    return text;
}
