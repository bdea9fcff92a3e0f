#pragma once
// TSListAddServer: the address dialog of the server list ("IP" and "Port:"). It closes on
// "تصويب" only with a valid IPv4 address and a port from 1 to 65535.

#include <QDialog>

namespace orv {

class TDirAwareEdit;

class TSListAddServer : public QDialog {
  Q_OBJECT

 public:
  TSListAddServer(const QString& title, const QString& ip, int port, QWidget* parent = nullptr);

  QString IP() const;
  int Port() const;

  void accept() override;

 private:
  TDirAwareEdit* ip_;
  TDirAwareEdit* port_;
};

// Parses a port text: a whole decimal number from 1 to 65535.
bool ParsePortText(const QString& text, int* port);

}  // namespace orv
