/*
 * Routes Qt's own messages into the process log as "Qt: " plus the GBK text. Debug, info and
 * warning messages go through LogMsg, while critical and fatal ones are always written and the log
 * is flushed.
 */
#include "gui/qt_log_messages.h"

#include <QString>
#include <cstdio>
#include <string>

#include "frame/log.h"
#include "gui/qt_text.h"

namespace gui {

void LogQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const std::string line = "Qt: " + ToGbk(text);
  switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
    case QtWarningMsg: frame::LogMsg(line); return;
    case QtFatalMsg:
      // A fatal message also reaches stderr in UTF-8 before the critical path logs and flushes it,
      // since Qt aborts once the handler returns.
      std::fprintf(stderr, "vttel: %s\n", text.toUtf8().constData());
      [[fallthrough]];
    case QtCriticalMsg:
      frame::LogAlways(line);
      frame::FlushProcessLog();
      return;
  }
}

void RouteQtMessagesToLog() { qInstallMessageHandler(&LogQtMessage); }

}  // namespace gui
