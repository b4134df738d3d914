// The toolkit's own dialogs speak the panel's language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "common/SystemErrors.h"
#include "program/ToolkitTranslation.h"

namespace {

// Checks which language the toolkit's standard buttons and its save dialog use, with the Bulgarian
// translation loaded and with a folder that has none. Texts() builds both widgets afresh on each
// call and reads their captions without showing them, so a caller has to load the translation
// before calling it. The file-error test lets the same open fail before and after loading, and
// expects one panel wording from both toolkit wordings.
struct ToolkitTexts {
    QString yes, no, fileNameLabel;
};

ToolkitTexts Texts() {
    QMessageBox question(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    QFileDialog save;
    // A platform's native dialog has no child widgets to search, so the label can be found in Qt's
    // own dialog alone.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    const auto* label = save.findChild<QLabel*>("fileNameLabel");
    return {question.button(QMessageBox::Yes)->text(), question.button(QMessageBox::No)->text(),
            label ? label->text() : QString()};
}

TEST(ToolkitLanguage, QuestionsAndTheSaveDialogReadInBulgarian) {
    ASSERT_TRUE(LoadToolkitTranslation(*QCoreApplication::instance()));
    ToolkitTexts texts = Texts();
    // The ampersand marks the shortcut letter and may stand anywhere in the word, so it is taken
    // out before comparing.
    EXPECT_EQ(texts.yes.remove('&'), "Да");
    EXPECT_EQ(texts.no.remove('&'), "Не");
    EXPECT_FALSE(texts.fileNameLabel.isEmpty());
    EXPECT_FALSE(texts.fileNameLabel.contains("File")) << texts.fileNameLabel.toStdString();
}

// The toolkit words a missing file itself, in its translation once loaded: the panel's wording
// is the same either way.
TEST(ToolkitLanguage, AFileErrorReadsTheSameWithTheToolkitsTranslation) {
    const auto missing = [] {
        QFile file("/nonexistent-pyrmeld/report.txt");
        EXPECT_FALSE(file.open(QIODevice::ReadOnly));
        return file.errorString();
    };
    const QString untranslated = missing();
    ASSERT_TRUE(LoadToolkitTranslation(*QCoreApplication::instance()));
    const QString translated = missing();
    EXPECT_NE(translated, untranslated) << "the toolkit's translation has its own words for it";
    EXPECT_EQ(SystemErrorInBulgarian(translated), "няма такъв файл или папка");
    EXPECT_EQ(SystemErrorInBulgarian(untranslated), "няма такъв файл или папка");
}

TEST(ToolkitLanguage, WithoutTheTranslationTheToolkitStaysEnglishAndWorks) {
    EXPECT_FALSE(LoadToolkitTranslation(*QCoreApplication::instance(), {"/nonexistent-pyrmeld"}));
    EXPECT_EQ(Texts().yes, "&Yes");
}

} // namespace
