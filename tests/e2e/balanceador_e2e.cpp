/*
 * Accepts clients on a loopback port and pairs each with a socket to one of the ports destinos_
 * returns, chosen round-robin. Bytes a client sends before that socket connects are buffered in
 * per-connection state and written out on connect. A failed connect tries the next port until each
 * listed port has been tried once. The hub socket is a child of the client, so deleting the client
 * on disconnect deletes it too.
 */
#include "balanceador_e2e.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace e2e {

Balanceador::Balanceador(std::function<QList<quint16>()> destinos) : destinos_(std::move(destinos)) {
  // Drains all pending connections, since one newConnection signal can stand for several.
  connect(&servidor_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* c = servidor_.nextPendingConnection()) atender(c);
  });
}

Balanceador::~Balanceador() {
  // The open connections go with the server: they must not run their handlers while they are
  // being destroyed.
  for (QTcpSocket* s : servidor_.findChildren<QTcpSocket*>()) s->disconnect();
}

// Port 0 lets the system choose a free port; puerto() reports it after success.
bool Balanceador::escuchar() { return servidor_.listen(QHostAddress::LocalHost, 0); }

void Balanceador::atender(QTcpSocket* cliente) {
  struct Estado {
    QByteArray pendiente;  // what the client sent before the hub answered the connection
    int intentos = 0;
    bool conectado = false;
  };
  auto estado = std::make_shared<Estado>();
  auto* hub = new QTcpSocket(cliente);
  QPointer<QTcpSocket> c(cliente);
  connect(cliente, &QTcpSocket::disconnected, cliente, &QObject::deleteLater);

  auto probar = [this, hub, estado, c] {
    const QList<quint16> puertos = destinos_();
    // Example: with 3 ports, the fourth attempt finds intentos == 3 and aborts the client instead
    // of cycling forever.
    if (puertos.isEmpty() || estado->intentos >= puertos.size()) {
      if (c) c->abort();
      return;
    }
    ++estado->intentos;
    // siguiente_ is shared by every connection, so a retry moves on to another port. Example:
    // siguiente_ 4 with 3 ports picks index 1.
    const int i = siguiente_++ % static_cast<int>(puertos.size());
    while (repartidas_.size() < puertos.size()) repartidas_ << 0;
    ++repartidas_[i];
    hub->connectToHost(QHostAddress::LocalHost, puertos[i]);
  };
  connect(hub, &QTcpSocket::connected, hub, [hub, estado] {
    estado->conectado = true;
    hub->write(estado->pendiente);
    estado->pendiente.clear();
  });
  connect(cliente, &QTcpSocket::readyRead, hub, [hub, estado, c] {
    const QByteArray datos = c->readAll();
    if (estado->conectado) hub->write(datos);
    else estado->pendiente += datos;
  });
  connect(hub, &QTcpSocket::readyRead, hub, [hub, c] {
    const QByteArray datos = hub->readAll();
    if (c && c->state() == QAbstractSocket::ConnectedState) c->write(datos);
  });
  connect(hub, &QTcpSocket::errorOccurred, hub, [hub, estado, c, probar](QAbstractSocket::SocketError e) {
    if (!estado->conectado) {
      hub->abort();
      // Queued with zero delay, so the new connectToHost runs after this error handler returns.
      QTimer::singleShot(0, hub, probar);
    } else if (e != QAbstractSocket::RemoteHostClosedError && c) {
      c->abort();  // a hub that died mid-exchange: the agent must see a failure, not an answer
    }
  });
  connect(hub, &QTcpSocket::disconnected, hub, [hub, estado, c] {
    // Only a hub that really connected closes the client; a failed connect is being retried.
    if (estado->conectado && c && c->state() == QAbstractSocket::ConnectedState) c->disconnectFromHost();
  });
  connect(cliente, &QTcpSocket::disconnected, hub, [hub] { hub->abort(); });
  probar();
}

}  // namespace e2e
