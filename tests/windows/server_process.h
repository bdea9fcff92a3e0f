#pragma once
// The stand-in Tavisk server as a child process on a free loopback port, with a fresh data
// directory; stopped when this object goes.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

namespace orv::test {

class ServerProcess {
 public:
  // `program`: the server's path. `extra`: more arguments (--demo, --min-client-version ...).
  ServerProcess(const QString& program, const QString& admin_password,
                const QStringList& extra = {}) {
    QStringList args = {"--root", root_.path(), "--listen", "127.0.0.1:0"};
    if (!admin_password.isEmpty()) args << "--admin-password" << admin_password;
    args << extra;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, args);
    if (!process_.waitForStarted(10000)) {
      error_ = "could not start " + program;
      return;
    }
    // The server says where it listens on its first line.
    QByteArray out;
    while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAll();
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    const QByteArray prefix = "listening on 127.0.0.1:";
    if (!line.startsWith(prefix)) {
      error_ = "unexpected first line: " + QString::fromUtf8(line) + " " +
               QString::fromUtf8(process_.readAllStandardError());
      return;
    }
    port_ = static_cast<uint16_t>(line.mid(prefix.size()).toUInt());
  }
  ~ServerProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Ok() const { return port_ != 0; }
  uint16_t Port() const { return port_; }
  const QString& Error() const { return error_; }

 private:
  QTemporaryDir root_;
  QProcess process_;
  uint16_t port_ = 0;
  QString error_;
};

}  // namespace orv::test
