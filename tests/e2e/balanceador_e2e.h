// Balanceador: a TCP load balancer for the tests, in the test's own event loop. Each
// connection goes to the next hub in turn; a hub that refuses the connection is skipped, as
// a balancer's health check would. Bytes are passed on unchanged in both directions, and a
// close on one side closes the other once everything is passed on.
#pragma once

#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>

namespace e2e {

class Balanceador : public QObject {
 public:
  // The hubs' ports are read at every connection: a restarted hub keeps its port.
  explicit Balanceador(std::function<QList<quint16>()> destinos);
  ~Balanceador() override;
  bool escuchar();
  quint16 puerto() const { return servidor_.serverPort(); }
  // Connections handed to each hub so far, by position in the list.
  const QList<int>& repartidas() const { return repartidas_; }

 private:
  void atender(class QTcpSocket* cliente);

  std::function<QList<quint16>()> destinos_;
  QTcpServer servidor_;
  int siguiente_ = 0;
  QList<int> repartidas_;
};

}  // namespace e2e
