// A small HTTP/1.0 server on 127.0.0.1 for the agent's tests: it records the exact bytes of
// every request, answers each with the next queued response (written whole or in small
// pieces) and closes the connection, as the central server does. A response can also be
// held back, leaving the connection open, or be a close without any data.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <memory>

class ServidorPrueba : public QObject {
 public:
  struct Respuesta {
    QByteArray bytes;
    int trozo = 0;         // > 0: written in pieces of this size, one per event-loop turn
    bool retener = false;  // keep the connection open and answer nothing
  };

  ServidorPrueba() {
    servidor_.listen(QHostAddress::LocalHost, 0);
    puerto_ = servidor_.serverPort();
    QObject::connect(&servidor_, &QTcpServer::newConnection, this, [this] { aceptar(); });
  }
  ~ServidorPrueba() override {
    for (auto& s : abiertas_)
      if (s) s->abort();
  }

  uint16_t puerto() const { return puerto_; }
  // Stops listening (connections are refused) and listens again on the same port.
  void detener() { servidor_.close(); }
  bool reanudar() { return servidor_.listen(QHostAddress::LocalHost, puerto_); }
  void encolar(Respuesta r) { cola_.push_back(std::move(r)); }
  void encolar(int codigo, const QByteArray& cuerpo) { encolar(Respuesta{http(codigo, cuerpo)}); }

  static QByteArray http(int codigo, const QByteArray& cuerpo) {
    return "HTTP/1.0 " + QByteArray::number(codigo) + (codigo == 200 ? " OK" : " Error") +
           "\r\nContent-Type: text/plain\r\n\r\n" + cuerpo;
  }

  // Complete requests received so far, in order.
  QList<QByteArray> peticiones;
  int conexiones = 0;

 private:
  void aceptar() {
    while (QTcpSocket* s = servidor_.nextPendingConnection()) {
      ++conexiones;
      abiertas_.append(s);
      s->setParent(this);
      auto recibido = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, recibido] {
        recibido->append(s->readAll());
        if (completa(*recibido)) {
          peticiones.append(*recibido);
          responder(s);
        }
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  }

  // Headers, Content-Length bytes of body and the closing CR LF. Reading the trailer too
  // keeps the close clean (unread bytes would make the close a reset).
  static bool completa(const QByteArray& b) {
    const int fin = b.indexOf("\r\n\r\n");
    if (fin < 0) return false;
    int largo = 0;
    for (const QByteArray& linea : b.left(fin).split('\n'))
      if (linea.toLower().startsWith("content-length:")) largo = linea.mid(15).trimmed().toInt();
    return b.size() >= fin + 4 + largo + 2;
  }

  void responder(QTcpSocket* s) {
    Respuesta r;
    if (!cola_.empty()) {
      r = cola_.front();
      cola_.pop_front();
    } else {
      r.bytes = http(200, "dato=[]\r\n");
    }
    if (r.retener) return;
    if (r.trozo <= 0) {
      s->write(r.bytes);
      s->disconnectFromHost();
      return;
    }
    auto pendiente = std::make_shared<QByteArray>(r.bytes);
    auto* t = new QTimer(s);
    QObject::connect(t, &QTimer::timeout, s, [s, t, pendiente, trozo = r.trozo] {
      s->write(pendiente->left(trozo));
      s->flush();
      pendiente->remove(0, trozo);
      if (pendiente->isEmpty()) {
        t->stop();
        s->disconnectFromHost();
      }
    });
    t->start(1);
  }

  QTcpServer servidor_;
  uint16_t puerto_ = 0;
  std::deque<Respuesta> cola_;
  QList<QPointer<QTcpSocket>> abiertas_;
};

// Lets events run until listo() holds or limiteMs pass; returns listo().
template <typename F>
bool esperarHasta(F listo, int limiteMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!listo() && t.elapsed() < limiteMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return listo();
}
