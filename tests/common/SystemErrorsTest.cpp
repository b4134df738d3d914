// The system's words for a failed file operation, in Bulgarian.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <utility>

#include "common/SystemErrors.h"

namespace {

// The function is given the system's message, not the number, so each code is first turned into
// text by qt_error_string. A message it does not know comes back unchanged rather than being lost.
TEST(SystemErrors, TheCommonErrorsReadInBulgarianAndOthersAsTheSystemSaysThem) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "няма такъв файл или папка"},  {EACCES, "достъпът е забранен"},
        {ENOSPC, "дискът е пълен"},             {EISDIR, "това е папка, а не файл"},
        {EBUSY, "файлът или устройството е заето"}, {EROFS, "файловата система е само за четене"},
    };
    for (const auto& [code, bulgarian] : cases)
        EXPECT_EQ(SystemErrorInBulgarian(qt_error_string(code)), QString::fromUtf8(bulgarian)) << code;
    EXPECT_EQ(SystemErrorInBulgarian("Stale file handle of some odd kind"), "Stale file handle of some odd kind");
}

TEST(SystemErrors, WhatAFileThatDoesNotOpenSaysIsBulgarian) {
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    // Creates an ordinary file, so that "plain/inside" below fails because a part of its path is
    // not a folder.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        QString name;
        QIODevice::OpenMode mode;
        const char* bulgarian;
    } cases[] = {
        {dir.filePath("missing"), QIODevice::ReadOnly, "няма такъв файл или папка"},
        {dir.path(), QIODevice::WriteOnly, "това е папка, а не файл"},
        {dir.filePath("plain/inside"), QIODevice::ReadOnly, "част от пътя не е папка"},
    };
    // These messages come from real failed opens, which shows that the text QFile reports is the
    // same text the translation recognises.
    for (const auto& c : cases) {
        QFile file(c.name);
        ASSERT_FALSE(file.open(c.mode)) << c.name.toStdString();
        EXPECT_EQ(SystemErrorInBulgarian(file.errorString()), QString::fromUtf8(c.bulgarian)) << c.name.toStdString();
    }
}

} // namespace
