/*
 * Shows platform messages and opens documents for a program with a window. Every message also goes
 * to the console service; it then becomes a modal box when the caller is on context_'s thread, or
 * a queued non-modal box otherwise. OpenDocument always does the opening on context_'s thread, and
 * a failed open queues a notice naming the file's path.
 */
#include "gui/qt_message_service.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "platform/host_path.h"

namespace gui {
namespace {

QMessageBox::Icon BoxIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::kError: return QMessageBox::Critical;
    case platform::MessageIcon::kWarning: return QMessageBox::Warning;
    case platform::MessageIcon::kInformation: return QMessageBox::Information;
    case platform::MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QtMessageService::QtMessageService() = default;

void QtMessageService::Show(const platform::Message& message) {
  console_.Show(message);
  // context_ belongs to the thread that built the service, so only that thread gets a modal box
  // that waits for the user.
  if (QThread::currentThread() == context_.thread()) {
    ShowModal(message);
  } else {
    QueueNotice(message);
  }
}

void QtMessageService::ShowModal(const platform::Message& message) {
  QMessageBox box(BoxIcon(message.icon), FromGbk(message.caption), FromGbk(message.text),
                  QMessageBox::Ok);
  box.exec();
}

void QtMessageService::QueueNotice(const platform::Message& message) {
  // The message is captured by value, so the queued box does not depend on the caller's object;
  // the box deletes itself when closed.
  QMetaObject::invokeMethod(
      &context_,
      [message] {
        auto* box = new QMessageBox(BoxIcon(message.icon), FromGbk(message.caption),
                                    FromGbk(message.text), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
      },
      Qt::QueuedConnection);
}

void QtMessageService::OpenDocument(std::string_view path) {
  console_.OpenDocument(path);
  const std::optional<std::string> host = platform::ToHostPath(path);
  // A path with no host form is reported only through the console service.
  if (!host) return;
  const QString file = QFileInfo(QString::fromStdString(*host)).absoluteFilePath();
  const std::string where(path);
  QMetaObject::invokeMethod(
      &context_,
      [this, file, where] {
        const QUrl url = QUrl::fromLocalFile(file);
        // The opener set by SetOpener replaces the desktop services call, so the failure notice
        // can be exercised.
        const bool opened = opener_ ? opener_(url) : QDesktopServices::openUrl(url);
        if (opened) return;
        const platform::Message notice{
            "No program of this desktop opens " + where + "; the file is " + ToGbk(file),
            "Vantorel System", platform::MessageIcon::kInformation};
        console_.Show(notice);
        // This already runs on context_'s thread, but the notice is queued as a non-modal box so
        // that this call returns without waiting for the user.
        QueueNotice(notice);
      },
      Qt::QueuedConnection);
}

}  // namespace gui
