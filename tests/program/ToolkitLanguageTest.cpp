// The toolkit's own dialogs speak the panel's language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "program/ToolkitTranslation.h"

namespace {

struct ToolkitTexts {
    QString yes, no, fileNameLabel;
};

ToolkitTexts Texts() {
    QMessageBox question(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    const auto* label = save.findChild<QLabel*>("fileNameLabel");
    return {question.button(QMessageBox::Yes)->text(), question.button(QMessageBox::No)->text(),
            label ? label->text() : QString()};
}

TEST(ToolkitLanguage, QuestionsAndTheSaveDialogReadInBulgarian) {
    ASSERT_TRUE(LoadToolkitTranslation(*QCoreApplication::instance()));
    ToolkitTexts texts = Texts();
    EXPECT_EQ(texts.yes.remove('&'), "Да");
    EXPECT_EQ(texts.no.remove('&'), "Не");
    EXPECT_FALSE(texts.fileNameLabel.isEmpty());
    EXPECT_FALSE(texts.fileNameLabel.contains("File")) << texts.fileNameLabel.toStdString();
}

TEST(ToolkitLanguage, WithoutTheTranslationTheToolkitStaysEnglishAndWorks) {
    EXPECT_FALSE(LoadToolkitTranslation(*QCoreApplication::instance(), {"/nonexistent-pyrmeld"}));
    EXPECT_EQ(Texts().yes, "&Yes");
}

} // namespace
