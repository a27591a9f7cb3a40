// Qt's own texts follow the locale given, from the translations Qt ships; without one for that
// language Qt's English stays.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "platform/ui/qt_translations.h"

namespace {

struct TranslationCase {
  const char* locale;
  const char* file;    // "" when Qt ships none
  const char* ok;      // a message box's button
  const char* lookIn;  // the picker's label of the folder shown
};

void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.locale; }

class QtTranslations : public testing::TestWithParam<TranslationCase> {};

TEST_P(QtTranslations, AreThoseOfTheLocaleGiven) {
  const TranslationCase& c = GetParam();
  QTranslator translator;
  EXPECT_EQ(platform::InstallQtTranslations(translator, QLocale(QString::fromUtf8(c.locale))),
            *c.file != '\0');
  if (*c.file) {
    EXPECT_TRUE(translator.filePath().endsWith(QString::fromUtf8(c.file)))
        << translator.filePath().toStdString();
  }

  QMessageBox box(QMessageBox::NoIcon, "t", "m", QMessageBox::Ok);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text().toStdString(), c.ok);
  QFileDialog picker;
  QLabel* lookIn = picker.findChild<QLabel*>("lookInLabel");
  ASSERT_NE(lookIn, nullptr);
  EXPECT_EQ(lookIn->text().toStdString(), c.lookIn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtTranslations,
    testing::Values(TranslationCase{"zh_CN", "/qtbase_zh_CN.qm", "确定", "查找范围："},
                    TranslationCase{"de_DE", "/qtbase_de.qm", "OK", "Suchen in:"},
                    TranslationCase{"sw_KE", "", "OK", "Look in:"}),
    [](const auto& info) { return std::string(info.param.locale); });

}  // namespace
