// Opening a document on a desktop where nothing opens it: a notice gives
// the file's path, beside the log line; an opened document shows none.
#include "gui/qt_message_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QUrl>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "gui/qt_text.h"
#include "tests/gui/qt_app.h"
#include "tests/test_support.h"

namespace gui {
namespace {

// The notices (message boxes) shown now.
std::vector<QMessageBox*> Notices() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
      boxes.push_back(box);
    }
  }
  return boxes;
}

TEST(QtMessageServiceTest, ADocumentNothingOpensGivesANoticeWithItsPath) {
  gui_test::TestApp();
  testing_support::TempDir dir;
  testing_support::ScopedChdir cd(dir.path());
  testing_support::WriteFile(dir.File("VtTelRun.cfg"), "LINES=1\n");
  for (bool opens : {true, false}) {
    SCOPED_TRACE(opens);
    QtMessageService service;
    std::vector<QUrl> asked;
    service.SetOpener([&](const QUrl& url) {
      asked.push_back(url);
      return opens;
    });
    testing::internal::CaptureStderr();
    service.OpenDocument("VtTelRun.cfg");
    QApplication::processEvents();
    QApplication::processEvents();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(asked.size(), 1u);
    const std::string path = dir.File("VtTelRun.cfg");
    EXPECT_EQ(asked[0].toLocalFile().toStdString(), path);
    const std::vector<QMessageBox*> notices = Notices();
    if (opens) {
      EXPECT_TRUE(notices.empty());
      EXPECT_EQ(err, "");
    } else {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_TRUE(notices[0]->text().contains(QString::fromStdString(path)))
          << notices[0]->text().toStdString();
      EXPECT_NE(err.find("the file is " + path), std::string::npos) << err;
    }
    for (QMessageBox* box : notices) box->close();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace gui
